#include "storage/join_history.hpp"

#include "base/ids_and_time.hpp"
#include "logging/log.hpp"
#include "storage/json_file.hpp"

#include <array>

namespace parlo::join_history {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view history_file = "join-history.json";
constexpr const char* log_target = "parlo_lib::join_history";

// Text or null; a missing key reads as null too.
auto store_optional_string(std::optional<std::string>& out) {
    return [&out](const json& v) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        out = json_string(v);
        return out.has_value();
    };
}

std::optional<JoinHistoryEntry> entry_from_json(const json& value) {
    JoinHistoryEntry e;
    const std::array<FieldRule, 6> fields{{
        {"id", true,
         [&e](const json& v) {
             auto s = json_string(v);
             if (s) e.id = std::move(*s);
             return s.has_value();
         }},
        {"kind", true,
         [&e](const json& v) {
             auto s = json_string(v);
             auto k = s ? parse_kind(*s) : std::nullopt;
             if (k) e.kind = *k;
             return k.has_value();
         }},
        {"user_id", false, store_optional_string(e.user_id)},
        {"display_name", true,
         [&e](const json& v) {
             auto s = json_string(v);
             if (s) e.display_name = std::move(*s);
             return s.has_value();
         }},
        {"timestamp", true,
         [&e](const json& v) {
             auto n = json_unsigned(v);
             if (n) e.timestamp = *n;
             return n.has_value();
         }},
        {"channel_name", false, store_optional_string(e.channel_name)},
    }};
    if (!value.is_object() || !read_record(value, fields, /*accept_array_form=*/false)) return std::nullopt;
    return e;
}

ordered_json optional_text(const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(nullptr); }

void keep_newest(JoinHistory& list) {
    if (list.size() > max_entries) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(max_entries));
}

}  // namespace

std::string_view kind_name(JoinKind kind) {
    switch (kind) {
        case JoinKind::Join: return "join";
        case JoinKind::Leave: return "leave";
        case JoinKind::Channel: return "channel";
    }
    return "join";
}

std::optional<JoinKind> parse_kind(std::string_view text) {
    if (text == "join") return JoinKind::Join;
    if (text == "leave") return JoinKind::Leave;
    if (text == "channel") return JoinKind::Channel;
    return std::nullopt;
}

ordered_json to_json(const JoinHistoryEntry& e) {
    return ordered_json{
        {"id", e.id},
        {"kind", kind_name(e.kind)},
        {"user_id", optional_text(e.user_id)},
        {"display_name", e.display_name},
        {"timestamp", e.timestamp},
        {"channel_name", optional_text(e.channel_name)},
    };
}

ordered_json to_json(const JoinHistory& list) {
    ordered_json out = ordered_json::array();
    for (const auto& e : list) out.push_back(to_json(e));
    return out;
}

namespace {

std::optional<JoinHistory> history_from_json(const json& value) {
    if (!value.is_array()) return std::nullopt;
    JoinHistory list;
    list.reserve(value.size());
    for (const json& item : value) {
        auto e = entry_from_json(item);
        if (!e) return std::nullopt;
        list.push_back(std::move(*e));
    }
    keep_newest(list);
    return list;
}

}  // namespace

std::optional<JoinHistory> parse_history(std::string_view text) {
    auto value = parse_strict_json(text);
    if (!value) return std::nullopt;
    return history_from_json(*value);
}

JoinHistory load_join_history(const ConfigDir& dir) {
    auto value = load_json_file(dir, history_file);
    if (!value) return {};
    return history_from_json(*value).value_or(JoinHistory{});
}

void save_join_history(const ConfigDir& dir, const JoinHistory& list) {
    if (!dir) return;
    (void)create_folders(*dir);
    auto text = pretty_json_text(to_json(list));
    if (!text) {
        PARLO_WARN(log_target, "could not serialize join history: " + text.error().chain());
        return;
    }
    if (Status st = replace_file_atomically(*dir / history_file, *text); !st) {
        PARLO_WARN(log_target, "could not write join history: " + st.error().chain());
    }
}

JoinHistoryStore::JoinHistoryStore(ConfigDir dir, JoinHistory initial, Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return static_cast<std::uint64_t>(unix_now_ms()); })),
      dir_(std::move(dir)),
      list_(std::move(initial)) {
    keep_newest(list_);
}

void JoinHistoryStore::load(ConfigDir dir) {
    JoinHistory loaded = load_join_history(dir);
    std::lock_guard lock(mu_);
    dir_ = std::move(dir);
    list_ = std::move(loaded);
}

JoinHistory JoinHistoryStore::entries() const {
    std::lock_guard lock(mu_);
    return list_;
}

void JoinHistoryStore::record_join_event(const RecordingEnabled& recording_enabled, JoinEvent event,
                                         const Broadcast& broadcast) {
    if (!recording_enabled || !recording_enabled()) return;
    JoinHistory copy;
    {
        std::lock_guard lock(mu_);
        list_.push_back(JoinHistoryEntry{uuid_v4(), event.kind, std::move(event.user_id),
                                         std::move(event.display_name), clock_(), std::move(event.channel_name)});
        keep_newest(list_);
        copy = list_;
        save_join_history(dir_, copy);
    }
    if (broadcast) broadcast(copy);
}

JoinHistory JoinHistoryStore::clear_join_history(const Broadcast& broadcast) {
    {
        // Written under the lock like a record, so a record racing with the
        // clear can never be overwritten on disk by a late "[]".
        std::lock_guard lock(mu_);
        list_.clear();
        save_join_history(dir_, {});
    }
    if (broadcast) broadcast({});
    return {};
}

}  // namespace parlo::join_history

#include "storage/join_history.hpp"

#include "base/ids_and_time.hpp"
#include "logging/log.hpp"
#include "storage/json_file.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>

namespace parlo::storage {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view history_file = "join-history.json";
constexpr const char* log_target = "parlo_lib::join_history";

// The rules hold references into the local entry, so they must be used before it is returned. An
// absent optional key leaves its field as none.
std::optional<JoinHistoryEntry> entry_from_json(const json& value) {
    JoinHistoryEntry e;
    const std::array<FieldRule, 6> fields{{
        {"id", true, store_string(e.id)},
        {"kind", true, store_parsed(e.kind, parse_kind)},
        {"user_id", false, store_optional_string(e.user_id)},
        {"display_name", true, store_string(e.display_name)},
        {"timestamp", true, store_unsigned(e.timestamp)},
        {"channel_name", false, store_optional_string(e.channel_name)},
    }};
    if (!value.is_object() || !read_record(value, fields, /*accept_array_form=*/false)) return std::nullopt;
    return e;
}

// Writes none as an explicit null, so the key stays in the file; store_optional_string reads that
// null back as none.
ordered_json optional_text(const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(nullptr); }

void keep_newest(JoinHistory& list) {
    // The oldest entries are at the front: with 503 entries the first 3 go. The size test must
    // come first, since stepping back 500 from the end of a shorter list is undefined.
    if (list.size() > max_entries) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(max_entries));
}

}  // namespace

std::string_view kind_name(JoinKind kind) {
    switch (kind) {
        case JoinKind::Join: return "join";
        case JoinKind::Leave: return "leave";
        case JoinKind::Channel: return "channel";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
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

// Writes `list`; the failure says which step failed ("could not serialize
// join history" or "could not write join history") over its cause.
base::Status write_history(const base::ConfigDir& dir, const JoinHistory& list) {
    (void)base::create_folders(*dir);
    auto text = pretty_json_text(to_json(list));
    if (!text) return base::fail(std::move(text.error()).context("could not serialize join history"));
    static const JsonFileRules rules{history_file, [](std::string_view t) { return parse_history(t).has_value(); },
                                     log_target, max_history_file_bytes};
    if (base::Status st = save_file_text(dir, rules, *text); !st)
        return base::fail(std::move(st.error()).context("could not write join history"));
    return {};
}

}  // namespace

std::optional<JoinHistory> parse_history(std::string_view text) {
    // Entries are read one by one as the text is parsed, and only the newest
    // 500 are kept: a long file of small values never lives in memory whole,
    // and the first value that is no entry ends the reading.
    std::deque<JoinHistoryEntry> newest;
    const bool usable = read_strict_json_array(text, [&newest](json&& item) {
        auto e = entry_from_json(item);
        if (!e) return false;
        newest.push_back(std::move(*e));
        if (newest.size() > max_entries) newest.pop_front();
        return true;
    });
    if (!usable) return std::nullopt;
    return JoinHistory(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end()));
}

JoinHistory load_join_history(const base::ConfigDir& dir) {
    if (!dir) return {};
    const auto text = read_config_file(*dir, history_file, max_history_file_bytes, log_target);
    if (!text) return {};
    return parse_history(*text).value_or(JoinHistory{});
}

void save_join_history(const base::ConfigDir& dir, const JoinHistory& list) {
    if (!dir) return;
    if (base::Status st = write_history(dir, list); !st) PARLO_WARN(log_target, st.error().chain());
}

JoinHistoryStore::JoinHistoryStore(base::ConfigDir dir, JoinHistory initial, Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return static_cast<std::uint64_t>(base::unix_now_ms()); })),
      dir_(std::move(dir)),
      list_(std::move(initial)) {
    // No lock is needed, as no other thread can know the object yet.
    keep_newest(list_);
}

void JoinHistoryStore::load(base::ConfigDir dir) {
    // The file is read before the lock is taken, so other callers don't wait for the disk. The
    // loaded list replaces the current one; nothing is merged.
    JoinHistory loaded = load_join_history(dir);
    std::lock_guard lock(mu_);
    dir_ = std::move(dir);
    list_ = std::move(loaded);
}

void JoinHistoryStore::connect(Scheduler schedule, Broadcast broadcast) {
    std::lock_guard lock(mu_);
    schedule_ = std::move(schedule);
    broadcast_ = std::move(broadcast);
}

JoinHistory JoinHistoryStore::entries() const {
    std::lock_guard lock(mu_);
    return list_;
}

void JoinHistoryStore::record_join_event(const RecordingEnabled& recording_enabled, JoinEvent event) {
    if (!recording_enabled || !recording_enabled()) return;
    Scheduler schedule;
    {
        std::lock_guard lock(mu_);
        list_.push_back(JoinHistoryEntry{base::uuid_v4(), event.kind, std::move(event.user_id),
                                         std::move(event.display_name), clock_(), std::move(event.channel_name)});
        ++recorded_;
        keep_newest(list_);
        changed_ = true;
        if (write_queued_) return;  // the queued write takes this change too
        write_queued_ = true;
        schedule = schedule_;
    }
    if (schedule) schedule(std::chrono::milliseconds(0), [this] { scheduled_write(); });
    else scheduled_write();
}

// One round of the chain. A record at 0 ms is written at once, records at 200 and 700 ms wait for
// the round at about 1000 ms, and the round at about 2000 ms finds nothing and ends the chain.
void JoinHistoryStore::scheduled_write() {
    if (!write_if_changed()) {
        std::lock_guard lock(mu_);
        // A record may have come between the write and this lock.
        if (!changed_) {
            // Cleared under the same lock that saw no change, so a later record finds it false and
            // starts a new chain. With a gap between the two, a record could rely on a write that
            // never comes.
            write_queued_ = false;
            return;
        }
    }
    // Wait out the interval before the next write; changes until then are
    // written together.
    Scheduler schedule;
    {
        std::lock_guard lock(mu_);
        schedule = schedule_;
    }
    if (schedule) schedule(write_interval, [this] { scheduled_write(); });
    else scheduled_write();
}

// Takes `write_mu_` first and `mu_` second; code that needs both must keep this order. The
// broadcast runs with `write_mu_` held, so it must not call flush() or clear_join_history() on the
// same thread, though entries() is fine.
bool JoinHistoryStore::write_if_changed() {
    std::lock_guard write_lock(write_mu_);
    JoinHistory copy;
    base::ConfigDir dir = base::fail("app config dir");
    Broadcast broadcast;
    {
        std::lock_guard lock(mu_);
        if (!changed_) return false;
        // Cleared together with the copy and before the save, so a record that arrives during the
        // save sets it again and gets its own write.
        changed_ = false;
        copy = list_;
        dir = dir_;
        broadcast = broadcast_;
    }
    save_join_history(dir, copy);
    if (broadcast) broadcast(copy);
    return true;
}

base::Result<JoinHistory> JoinHistoryStore::clear_join_history() {
    std::lock_guard write_lock(write_mu_);
    base::ConfigDir dir = base::fail("app config dir");
    std::uint64_t cleared_up_to = 0;
    Broadcast broadcast;
    {
        std::lock_guard lock(mu_);
        dir = dir_;
        cleared_up_to = recorded_;
        broadcast = broadcast_;
    }
    // The file first: while it still holds the entries, so does the list,
    // and the windows keep showing them.
    if (dir) {
        if (base::Status st = write_history(dir, {}); !st) {
            PARLO_WARN(log_target, st.error().chain());
            return base::fail(*st.error().cause());
        }
    }
    JoinHistory left;
    {
        std::lock_guard lock(mu_);
        // Entries recorded while the file was written stay; their own write follows.
        const auto newer = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(recorded_ - cleared_up_to, list_.size()));
        list_.erase(list_.begin(), list_.end() - newer);
        changed_ = newer > 0;
        left = list_;
    }
    if (broadcast) broadcast(left);
    return left;
}

// Also waits for a write already running on another thread, because write_if_changed needs
// `write_mu_`.
void JoinHistoryStore::flush() { write_if_changed(); }

}  // namespace parlo::storage

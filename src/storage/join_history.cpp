/*
 * Keeps the join history in memory and copies its changes to a JSON file and a broadcast.
 * Recording appends under `mu_` and starts one chain of scheduled writes, which repeats until a
 * round finds nothing new. Clearing and flushing call the same write step directly. That step
 * copies the state under `mu_` and does the slow work outside it, while `write_mu_` keeps the
 * writes in order. Loading and the check before a save share one parser, so both agree on what a
 * usable file is.
 */
#include "storage/join_history.hpp"

#include "base/ids_and_time.hpp"
#include "logging/log.hpp"
#include "storage/json_file.hpp"

#include <array>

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

std::optional<JoinHistory> history_from_json(const json& value) {
    if (!value.is_array()) return std::nullopt;
    JoinHistory list;
    list.reserve(value.size());
    for (const json& item : value) {
        auto e = entry_from_json(item);
        // One unusable entry refuses the whole list. A partial list would pass as usable, and the
        // next save would then overwrite the entries that were dropped.
        if (!e) return std::nullopt;
        list.push_back(std::move(*e));
    }
    keep_newest(list);
    return list;
}

}  // namespace

std::optional<JoinHistory> parse_history(std::string_view text) { return read_strict_json(text, history_from_json); }

JoinHistory load_join_history(const base::ConfigDir& dir) {
    auto value = load_json_file(dir, history_file, max_history_file_bytes, log_target);
    if (!value) return {};
    return history_from_json(*value).value_or(JoinHistory{});
}

void save_join_history(const base::ConfigDir& dir, const JoinHistory& list) {
    if (!dir) return;
    (void)base::create_folders(*dir);
    auto text = pretty_json_text(to_json(list));
    if (!text) {
        PARLO_WARN(log_target, "could not serialize join history: " + text.error().chain());
        return;
    }
    // The check is the full history parser: valid JSON with an unknown kind also counts as damaged
    // and is set aside. The lambda captures nothing because UsableText is a plain function
    // pointer.
    static const JsonFileRules rules{history_file, [](std::string_view t) { return parse_history(t).has_value(); },
                                     log_target, max_history_file_bytes};
    if (base::Status st = save_file_text(dir, rules, *text); !st) {
        PARLO_WARN(log_target, "could not write join history: " + st.error().chain());
    }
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
    // Asked before `mu_` is taken, because the callback takes the settings lock. An empty callback
    // counts as recording turned off.
    if (!recording_enabled || !recording_enabled()) return;
    Scheduler schedule;
    {
        std::lock_guard lock(mu_);
        list_.push_back(JoinHistoryEntry{base::uuid_v4(), event.kind, std::move(event.user_id),
                                         std::move(event.display_name), clock_(), std::move(event.channel_name)});
        keep_newest(list_);
        changed_ = true;
        if (write_queued_) return;  // the queued write takes this change too
        write_queued_ = true;
        // Copied so that it can be called after the lock is released. Without a scheduler the
        // write runs on this thread and locks `mu_` again, which would deadlock if it were still
        // held.
        schedule = schedule_;
    }
    // The task keeps a bare `this`, so the store must outlive the tasks it has scheduled.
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

JoinHistory JoinHistoryStore::clear_join_history() {
    {
        std::lock_guard lock(mu_);
        list_.clear();
        // Set even when the list was already empty, so the write and the broadcast take place
        // either way. A round still scheduled then finds nothing to do and ends the chain.
        changed_ = true;
    }
    // Written at once; a record racing with the clear is written with it or
    // after it, never overwritten on disk by a late "[]".
    write_if_changed();
    return {};
}

// Also waits for a write already running on another thread, because write_if_changed needs
// `write_mu_`.
void JoinHistoryStore::flush() { write_if_changed(); }

}  // namespace parlo::storage

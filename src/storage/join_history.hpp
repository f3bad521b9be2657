#pragma once
// The join history: a bounded, persistent record of who joined and left the
// user's voice channel and of the user's own moves, kept in
// "join-history.json" in the configuration folder while join_history_enabled
// is on. The store holds the list (oldest first, at most 500 entries) behind
// its own lock; whoever owns the windows connects a broadcast that sends
// "join-history-updated" with the new list.
#include "base/config_dir.hpp"
#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::storage {

enum class JoinKind { Join, Leave, Channel };

// "join", "leave" or "channel".
std::string_view kind_name(JoinKind kind);
std::optional<JoinKind> parse_kind(std::string_view text);

struct JoinHistoryEntry {
    std::string id;  // version-4 UUID, made when recorded
    JoinKind kind = JoinKind::Join;
    std::optional<std::string> user_id;  // none for "channel" entries
    std::string display_name;            // the member's name, or "Joined X" / "Switched to X" / "Left voice"
    std::uint64_t timestamp = 0;         // Unix milliseconds when recorded
    std::optional<std::string> channel_name;

    friend bool operator==(const JoinHistoryEntry&, const JoinHistoryEntry&) = default;
};

using JoinHistory = std::vector<JoinHistoryEntry>;

inline constexpr std::size_t max_entries = 500;
// The largest history file read: 500 entries of up to 16 KiB each (a few
// hundred bytes is usual); a larger file is refused unread.
inline constexpr std::uintmax_t max_history_file_bytes = max_entries * 16384;

// What the voice tracking reports; the store adds the id and the time.
struct JoinEvent {
    JoinKind kind = JoinKind::Join;
    std::optional<std::string> user_id;
    std::string display_name;
    std::optional<std::string> channel_name;
};

// --- the format (pure) -----------------------------------------------------------

// An entry / the list as files and events carry it, keys in record order.
nlohmann::ordered_json to_json(const JoinHistoryEntry& entry);
nlohmann::ordered_json to_json(const JoinHistory& list);

// The list from a file's text: none when the text is not a JSON array or any
// entry is unusable (a missing id, kind, display_name or timestamp, a key given
// twice, a value of the wrong type, an unknown kind). Only the newest 500 are kept.
std::optional<JoinHistory> parse_history(std::string_view text);

// --- the file ----------------------------------------------------------------------

// The saved list; empty on any problem, silently (the file stays as it is).
JoinHistory load_join_history(const base::ConfigDir& dir);

// Replaces the file with the list (pretty-printed, "[]" when empty). Failures
// are logged as warnings, never returned.
void save_join_history(const base::ConfigDir& dir, const JoinHistory& list);

// --- the live list ------------------------------------------------------------------

// Writes of the file are coalesced: a record changes the list at once, and
// the file and the windows follow at most once per `write_interval` on a
// background thread, the first change of a quiet spell at once. Quitting
// calls flush() so that the last change still reaches the file.
inline constexpr std::chrono::milliseconds write_interval{1000};

class JoinHistoryStore {
public:
    // Reads join_history_enabled (under the settings lock, which it releases
    // before returning): the store never holds it together with its own lock.
    using RecordingEnabled = std::function<bool()>;
    // Sends the new list to the windows.
    using Broadcast = std::function<void(const JoinHistory&)>;
    // Unix milliseconds; replaced in tests.
    using Clock = std::function<std::uint64_t()>;
    // Runs `task` after `delay` on another thread. Without one (tests), the
    // task runs at once on the caller's thread.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

    // An empty list with no folder: nothing is written until load() names one.
    JoinHistoryStore() : JoinHistoryStore(base::fail("app config dir"), {}) {}
    JoinHistoryStore(base::ConfigDir dir, JoinHistory initial, Clock clock = {});

    // At start-up: takes the configuration folder and the list saved in it.
    void load(base::ConfigDir dir);
    // Where writes run and where the new list goes; set once at start-up,
    // before anything is recorded.
    void connect(Scheduler schedule, Broadcast broadcast);

    // A copy of the list, oldest first.
    JoinHistory entries() const;

    // When recording is enabled: stamps the event with a fresh id and the
    // current time, appends it and drops the oldest entries beyond 500; the
    // file and the windows follow (see write_interval). Otherwise nothing happens.
    void record_join_event(const RecordingEnabled& recording_enabled, JoinEvent event);

    // Writes "[]", then empties the list and broadcasts it at once, whether
    // or not recording is enabled; returns the list (empty, unless entries
    // were recorded meanwhile). When the file cannot be written, the list
    // and the file keep their entries and the error is the file system's.
    base::Result<JoinHistory> clear_join_history();

    // Writes and broadcasts a change not written yet, at once, on the
    // caller's thread. Called when the program quits.
    void flush();

private:
    // Writes the list when it changed since the last write; true when it did.
    bool write_if_changed();
    // The background write, repeated while changes keep coming.
    void scheduled_write();

    const Clock clock_;
    mutable std::mutex mu_;  // the list, the folder and the write state
    base::ConfigDir dir_;
    JoinHistory list_;
    bool changed_ = false;      // the list differs from what was written last
    std::uint64_t recorded_ = 0;  // entries recorded so far
    bool write_queued_ = false; // a scheduled write will come
    Scheduler schedule_;
    Broadcast broadcast_;
    // Held through a write and its broadcast, so files and windows get the
    // lists in the order they were made.
    std::mutex write_mu_;
};

}  // namespace parlo::storage

#pragma once
// The overlay's rows: one per member of the channel, plus the members who
// left a moment ago, kept in place and marked for a minute before they fade
// out, and the members who joined, highlighted for half a minute. Time is
// given by the caller (a monotonic millisecond clock), so the timers are
// deadlines the owner wakes up for.
#include "discord/overlay/overlay_state.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parlo::ui::views {

// How a displayed row relates to the channel.
enum class Presence { Active, Joined, Leaving, LeavingOut };

inline bool is_gone(Presence p) { return p == Presence::Leaving || p == Presence::LeavingOut; }

struct OverlayRow {
    discord::overlay::OverlayUser user;
    Presence presence = Presence::Active;
    friend bool operator==(const OverlayRow&, const OverlayRow&) = default;
};

// Which rows changed since they were last looked at: some, by member, or
// all of them (rows came, went or moved).
struct RowChanges {
    bool all = false;
    std::vector<std::string> ids;
    void add(const std::string& id) {
        if (!all) ids.push_back(id);
    }
    void everything() {
        all = true;
        ids.clear();
    }
    void add(const RowChanges& more) {
        if (more.all) everything();
        else
            for (const std::string& id : more.ids) add(id);
    }
    bool empty() const { return !all && ids.empty(); }
};

inline constexpr std::int64_t join_highlight_ms = 30'000;
inline constexpr std::int64_t leaving_ms = 60'000;
inline constexpr std::int64_t fade_out_ms = 320;

struct RowMerge {
    std::vector<OverlayRow> rows;
    bool reset = false;  // another channel: every pending timer goes
    std::vector<std::string> joined, rejoined, leaving;
};

// One step of the row tracking: the rows shown so far and the channel seen
// last, merged with a new overlay state.
RowMerge merge_rows(const std::vector<OverlayRow>& rows, const std::optional<std::string>& last_channel,
                    const discord::overlay::OverlayState& state);

class RowTracker {
public:
    void update(const discord::overlay::OverlayState& state, std::int64_t now);
    // A member of the state last given changed without moving (a speaking
    // or mute mark, a volume): the same as `update` with that state, at the
    // cost of one row.
    void update_member(const discord::overlay::OverlayUser& user);
    // A few members came (`came`: their places in `state`) or went, all the
    // others of the same channel in their order: with the members who stayed
    // and changed given to `update_member`, the same as `update` with
    // `state`, at the cost of those members. False, changing nothing, when
    // it cannot tell (a member who came has a row still there): then
    // `update` it is.
    bool update_moves(const discord::overlay::OverlayState& state, const std::vector<std::size_t>& came,
                      const std::vector<std::string>& went, std::int64_t now);
    // Runs the timers due by `now`, each at its own deadline, in order.
    void advance(std::int64_t now);
    std::optional<std::int64_t> next_deadline() const;
    const std::vector<OverlayRow>& rows() const { return rows_; }
    // The row of a member, if it has one.
    const OverlayRow* find(const std::string& id) const;
    // The rows changed since the last call.
    RowChanges take_changes() { return std::exchange(changes_, {}); }

private:
    enum class Kind { Join, Leave, Removal };
    std::map<std::string, std::int64_t>& table(Kind kind);
    void fire(Kind kind, const std::string& id, std::int64_t at);
    void index_rows();
    void insert_row(std::size_t at, OverlayRow row);

    std::vector<OverlayRow> rows_;
    std::unordered_map<std::string, std::size_t> index_;  // member id -> row
    std::optional<std::string> channel_;
    std::map<std::string, std::int64_t> join_, leave_, removal_;
    RowChanges changes_;
};

}  // namespace parlo::ui::views

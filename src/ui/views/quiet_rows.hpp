#pragma once
// In the only-speaking layout a member's row fades out a moment after they
// stop speaking and comes back as soon as they speak again. Members seen
// silent from the start are quiet at once. Time comes from the caller.
#include "discord/overlay/overlay_state.hpp"
#include "ui/views/row_tracker.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace parlo::ui::views {

inline constexpr std::int64_t quiet_after_ms = 1'500;

class QuietTracker {
public:
    // Every member of the channel, as the state lists them.
    void update(const std::vector<discord::overlay::OverlayUser>& users, std::int64_t now);
    // One member of the list last given, changed in place: the same as
    // `update` with the list holding the change.
    void update_member(const discord::overlay::OverlayUser& user, std::int64_t now);
    // A member who left: forgotten, as `update` without them forgets them.
    void forget(const std::string& id);
    void advance(std::int64_t now);
    std::optional<std::int64_t> next_deadline() const;
    bool is_quiet(const std::string& id) const { return quiet_.contains(id); }
    // The members whose quiet mark changed since the last call.
    RowChanges take_changes() { return std::exchange(changes_, {}); }

private:
    void follow(const discord::overlay::OverlayUser& user, std::int64_t now);

    std::unordered_set<std::string> quiet_, speaking_;
    std::map<std::string, std::int64_t, std::less<>> timers_;
    RowChanges changes_;
};

}  // namespace parlo::ui::views

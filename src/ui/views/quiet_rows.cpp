/*
 * Keeps each followed member in one of three states: speaking, waiting on a deadline after speech,
 * or quiet. Speech cancels the deadline and the quiet mark at once, while silence after speech
 * only starts a deadline, which becomes a quiet mark when `advance` is called with a time that has
 * reached it.
 */
#include "ui/views/quiet_rows.hpp"

#include <unordered_set>

namespace parlo::ui::views {

void QuietTracker::follow(const discord::overlay::OverlayUser& user, std::int64_t now) {
    if (user.speaking) {
        timers_.erase(user.id);
        speaking_.insert(user.id);
        if (quiet_.erase(user.id) > 0) changes_.add(user.id);
    } else if (speaking_.erase(user.id) > 0) {
        // Speech that ends at 10000 gives the deadline 11500, and `advance(11500)` already makes
        // the member quiet.
        timers_[user.id] = now + quiet_after_ms;
    } else if (!timers_.contains(user.id)) {
        // Reached only with no deadline pending, so repeated silent updates neither postpone a
        // running one nor cut it short.
        if (quiet_.insert(user.id).second) changes_.add(user.id);
    }
}

void QuietTracker::update(const std::vector<discord::overlay::OverlayUser>& users, std::int64_t now) {
    std::unordered_set<std::string_view> present;
    present.reserve(users.size());
    for (const auto& user : users) {
        present.insert(user.id);
        follow(user, now);
    }
    // Members who left are forgotten: their row follows its leave marks.
    std::erase_if(quiet_, [&](const std::string& id) { return !present.contains(id); });
    std::erase_if(speaking_, [&](const std::string& id) { return !present.contains(id); });
    std::erase_if(timers_, [&](const auto& t) { return !present.contains(t.first); });
    changes_.everything();
}

void QuietTracker::update_member(const discord::overlay::OverlayUser& user, std::int64_t now) { follow(user, now); }

void QuietTracker::forget(const std::string& id) {
    if (quiet_.erase(id) > 0) changes_.add(id);
    speaking_.erase(id);
    timers_.erase(id);
}

void QuietTracker::advance(std::int64_t now) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second <= now) {
            if (quiet_.insert(it->first).second) changes_.add(it->first);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<std::int64_t> QuietTracker::next_deadline() const {
    std::optional<std::int64_t> next;
    // The map is ordered by id, not by deadline, so finding the earliest takes a full scan.
    for (const auto& [id, deadline] : timers_)
        if (!next || deadline < *next) next = deadline;
    return next;
}

}  // namespace parlo::ui::views

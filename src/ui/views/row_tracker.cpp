/*
 * Merges each new overlay state into the rows on show and runs the timers that change or remove
 * them. `update` passes the whole state through `merge_rows` and rebuilds the index, while
 * `update_moves` and `update_member` edit rows in place. Joining and leaving put deadlines in the
 * timer tables; `advance` takes out the due ones and hands them to `fire`, which changes a row's
 * presence or erases it. `rows_` and `index_` must agree after each step, since the in-place edits
 * find their rows through the index.
 */
#include "ui/views/row_tracker.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace parlo::ui::views {

using discord::overlay::OverlayState;
using discord::overlay::OverlayUser;

RowMerge merge_rows(const std::vector<OverlayRow>& rows, const std::optional<std::string>& last_channel,
                    const OverlayState& state) {
    RowMerge out;
    // Being in no channel is a key of its own, so entering the first channel resets the rows just
    // as a switch does. Members found there start as Active, without the highlight of someone who
    // joined.
    const std::optional<std::string> key = state.channel ? std::optional(state.channel->id) : std::nullopt;
    if (key != last_channel) {
        out.reset = true;
        out.rows.reserve(state.users.size());
        for (const OverlayUser& u : state.users) out.rows.push_back({u, Presence::Active});
        return out;
    }

    // The keys are views into the ids in `state.users`, which must stay unchanged while the map is
    // in use. `emplace` keeps the first entry if an id comes twice.
    std::unordered_map<std::string_view, const OverlayUser*> incoming;
    incoming.reserve(state.users.size());
    for (const OverlayUser& u : state.users) incoming.emplace(u.id, &u);

    std::size_t matched = 0;
    out.rows.reserve(rows.size() + state.users.size());
    for (const OverlayRow& row : rows) {
        const auto found = incoming.find(row.user.id);
        if (found != incoming.end()) {
            ++matched;
            // A member who returns before the row is erased gets its old place back, as rows are
            // copied in their old order.
            if (is_gone(row.presence)) {
                out.rejoined.push_back(row.user.id);
                out.rows.push_back({*found->second, Presence::Joined});
            } else {
                out.rows.push_back({*found->second, row.presence});
            }
        } else if (is_gone(row.presence)) {
            out.rows.push_back(row);
        } else {
            // Gone from the channel, a member speaks no more.
            out.leaving.push_back(row.user.id);
            out.rows.push_back({row.user, Presence::Leaving});
            out.rows.back().user.speaking = false;
        }
    }
    // Each member of the state already has a row, so there is none to insert.
    if (matched == state.users.size()) return out;

    // The ids of the rows, seen in the inputs (which stay where they are
    // while the rows grow).
    std::unordered_set<std::string_view> has_row;
    has_row.reserve(rows.size() + state.users.size());
    for (const OverlayRow& r : rows) has_row.insert(r.user.id);
    for (std::size_t index = 0; index < state.users.size(); ++index) {
        const OverlayUser& user = state.users[index];
        if (has_row.contains(user.id)) continue;
        out.joined.push_back(user.id);
        OverlayRow row{user, Presence::Joined};
        if (index == 0) {
            out.rows.insert(out.rows.begin(), std::move(row));
        } else {
            // Directly after the nearest member before it that has a row.
            std::optional<std::size_t> at;
            // With rows A, X (leaving), C and the state A, B, C, the newcomer B finds A at 0 and
            // goes in at 1, giving A, B, X, C.
            for (std::size_t i = index; i-- > 0 && !at;) {
                const std::string& before = state.users[i].id;
                if (!has_row.contains(before)) continue;
                for (std::size_t k = out.rows.size(); k-- > 0;)
                    if (out.rows[k].user.id == before) {
                        at = k;
                        break;
                    }
            }
            if (at) out.rows.insert(out.rows.begin() + std::ptrdiff_t(*at + 1), std::move(row));
            else out.rows.push_back(std::move(row));
        }
        // A newcomer counts from here on, so the next one can be placed after it and a repeated id
        // adds no second row.
        has_row.insert(user.id);
    }
    return out;
}

std::map<std::string, std::int64_t>& RowTracker::table(Kind kind) {
    switch (kind) {
    case Kind::Join: return join_;
    case Kind::Leave: return leave_;
    case Kind::Removal: break;
    }
    return removal_;
}

void RowTracker::update(const OverlayState& state, std::int64_t now) {
    // The merge compares against the channel of the previous state, so it has to run before
    // `channel_` is overwritten.
    RowMerge merge = merge_rows(rows_, channel_, state);
    channel_ = state.channel ? std::optional(state.channel->id) : std::nullopt;
    if (merge.reset) {
        join_.clear();
        leave_.clear();
        removal_.clear();
    }
    for (const std::string& id : merge.rejoined) {
        leave_.erase(id);
        removal_.erase(id);
        join_[id] = now + join_highlight_ms;
    }
    for (const std::string& id : merge.joined) join_[id] = now + join_highlight_ms;
    for (const std::string& id : merge.leaving) {
        join_.erase(id);
        removal_.erase(id);
        leave_[id] = now + leaving_ms;
    }
    rows_ = std::move(merge.rows);
    index_rows();
    changes_.everything();
}

bool RowTracker::update_moves(const OverlayState& state, const std::vector<std::size_t>& came,
                              const std::vector<std::string>& went, std::int64_t now) {
    // This check goes through all newcomers before anything is edited, which is what lets a false
    // result leave rows and timers untouched.
    for (const std::size_t c : came)
        if (const OverlayRow* row = find(state.users[c].id); row && !is_gone(row->presence)) return false;
    for (const std::string& id : went) {
        const auto found = index_.find(id);
        if (found == index_.end()) continue;
        OverlayRow& row = rows_[found->second];
        if (is_gone(row.presence)) continue;
        // Gone from the channel, a member speaks no more.
        row.presence = Presence::Leaving;
        row.user.speaking = false;
        join_.erase(id);
        removal_.erase(id);
        leave_[id] = now + leaving_ms;
        changes_.add(id);
    }
    // In the state's order, so each goes right after the member before it,
    // whose row is there by then (the first member goes to the very top).
    for (const std::size_t c : came) {
        const OverlayUser& user = state.users[c];
        if (const auto found = index_.find(user.id); found != index_.end()) {
            OverlayRow& row = rows_[found->second];
            row = {user, Presence::Joined};
            leave_.erase(user.id);
            removal_.erase(user.id);
            changes_.add(user.id);
        } else {
            // The member before must have a row by now: `at` throws if the index doesn't hold its
            // id.
            insert_row(c == 0 ? 0 : index_.at(state.users[c - 1].id) + 1, {user, Presence::Joined});
            changes_.everything();
        }
        join_[user.id] = now + join_highlight_ms;
    }
    return true;
}

void RowTracker::insert_row(std::size_t at, OverlayRow row) {
    // Rows from `at` on move down by one, so their index entries are raised first; the new entry
    // is added after the loop and isn't shifted itself. The id is read before `row` is moved from.
    for (auto& [id, index] : index_)
        if (index >= at) ++index;
    index_.emplace(row.user.id, at);
    rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(row));
}

void RowTracker::update_member(const OverlayUser& user) {
    const auto found = index_.find(user.id);
    if (found == index_.end()) return;
    OverlayRow& row = rows_[found->second];
    if (row.user == user) return;
    row.user = user;
    changes_.add(user.id);
}

const OverlayRow* RowTracker::find(const std::string& id) const {
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : &rows_[found->second];
}

void RowTracker::index_rows() {
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].user.id, i);
}

void RowTracker::fire(Kind kind, const std::string& id, std::int64_t at) {
    const auto found = index_.find(id);
    OverlayRow* row = found == index_.end() ? nullptr : &rows_[found->second];
    switch (kind) {
    case Kind::Join:
        // Only a row still highlighted becomes Active; one that has begun to leave keeps its
        // presence.
        if (row && row->presence == Presence::Joined) {
            row->presence = Presence::Active;
            changes_.add(id);
        }
        break;
    case Kind::Leave:
        if (row) {
            row->presence = Presence::LeavingOut;
            changes_.add(id);
        }
        // Counted from the deadline and not from the time of the call, so a late wake-up doesn't
        // lengthen the fade.
        removal_[id] = at + fade_out_ms;
        break;
    case Kind::Removal:
        if (row) {
            rows_.erase(rows_.begin() + std::ptrdiff_t(found->second));
            // Rows after the erased one have moved up, so their stored positions are rebuilt.
            index_rows();
            changes_.everything();
        }
        break;
    }
}

void RowTracker::advance(std::int64_t now) {
    for (;;) {
        std::optional<std::pair<Kind, std::string>> due;
        // With `now + 1` as the bound, a deadline equal to `now` is due. The search starts over
        // after each timer because firing one can add another: for a member who left at 0,
        // `advance(70000)` fires Leave at 60000, which sets Removal for 60320, and that fires in
        // the same call.
        std::int64_t at = now + 1;
        for (Kind kind : {Kind::Join, Kind::Leave, Kind::Removal})
            for (const auto& [id, deadline] : table(kind))
                if (deadline < at) {
                    at = deadline;
                    // The id is copied, as erasing the table entry below destroys its key.
                    due.emplace(kind, id);
                }
        if (!due) return;
        table(due->first).erase(due->second);
        fire(due->first, due->second, at);
    }
}

std::optional<std::int64_t> RowTracker::next_deadline() const {
    std::optional<std::int64_t> next;
    for (const auto* t : {&join_, &leave_, &removal_})
        for (const auto& [id, deadline] : *t)
            if (!next || deadline < *next) next = deadline;
    return next;
}

}  // namespace parlo::ui::views

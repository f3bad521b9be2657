/*
 * Merges voice state, settings and view options into what the overlay draws, and tells the view
 * when that changes. A new state goes to the row and quiet trackers by the cheapest route that
 * fits: changed members only, a few arrivals and departures, or a full update. The trackers'
 * changes gather in `changes_` and go out as `rows_changed` ahead of `changed`. One single-shot
 * timer is set to the earliest deadline, and its `tick` drops what has expired and sets it again.
 */
#include "ui/views/overlay_model.hpp"

#include "ui/views/overlay_texts.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace parlo::ui::views {

// Opacity is a percentage held to 20..100 and then scaled: 5 becomes 0.2, 85 becomes 0.85. Without
// settings the defaults of `OverlayLook` apply.
OverlayLook overlay_look(const std::optional<storage::SettingsView>& settings) {
    if (!settings) return {};
    const storage::Settings& s = settings->settings;
    return {s.pinned, s.click_through, s.alignment == storage::Alignment::Right,
            std::clamp(int(s.opacity), 20, 100) / 100.0, s.keep_names_visible, settings->has_credentials};
}

OverlayModel::OverlayModel(QObject* parent) : QObject(parent) {
    // Static, so every model reads the same monotonic clock and the lambda needs no capture.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    clock_ = [] { return started.elapsed(); };
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &OverlayModel::tick);
}

void OverlayModel::set_clock(Clock clock) {
    clock_ = std::move(clock);
    own_clock_ = false;
    timer_.stop();
}

std::optional<std::int64_t> OverlayModel::next_deadline() const {
    std::optional<std::int64_t> next = rows_.next_deadline();
    const auto take = [&](std::optional<std::int64_t> t) {
        if (t && (!next || *t < *next)) next = t;
    };
    // Quiet deadlines count only in the only-speaking layout; elsewhere they would wake the model
    // for nothing visible.
    if (options_.only_speaking) take(quiet_.next_deadline());
    take(toast_until_);
    return next;
}

void OverlayModel::schedule() {
    if (!own_clock_) return;
    const auto next = next_deadline();
    if (!next) {
        timer_.stop();
        return;
    }
    // A deadline already past gives 0 and fires at once. A distant one is capped at a day, which
    // fits an int; the early tick simply schedules again.
    timer_.start(int(std::clamp<std::int64_t>(*next - now(), 0, 24 * 3600 * 1000)));
}

void OverlayModel::announce_rows() {
    changes_.add(rows_.take_changes());
    changes_.add(quiet_.take_changes());
    // The exchange empties `changes_` before the slots run, so a change made by a slot starts a
    // new set.
    if (!changes_.empty()) emit rows_changed(std::exchange(changes_, {}));
}

void OverlayModel::tick() {
    const std::int64_t t = now();
    rows_.advance(t);
    quiet_.advance(t);
    announce_rows();
    if (toast_until_ && *toast_until_ <= t) {
        toast_.reset();
        toast_until_.reset();
    }
    schedule();
    emit changed();
}

namespace {

// The same channel with the same members in the same order: a change of
// theirs (a mark, a name) moves no row.
bool same_members(const discord::overlay::OverlayState& a, const discord::overlay::OverlayState& b) {
    // A different channel is a change even when its member list is identical.
    if (discord::overlay::other_channel(a.channel, b.channel) || a.users.size() != b.users.size()) return false;
    for (std::size_t i = 0; i < a.users.size(); ++i)
        if (a.users[i].id != b.users[i].id) return false;
    return true;
}

// The members that came and went from one list of a channel to the next,
// when the others keep their order and only a few moved: `came` by place in
// `next`, `went` by place in `before`; the members kept, each with its
// place in either.
struct Moves {
    std::vector<std::size_t> came, went;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
};

// Walks both lists together. From A B C to A C D: A is kept, B went, C is kept, D came. Gives none
// when more than eight moves are needed.
std::optional<Moves> few_moves(const std::vector<discord::overlay::OverlayUser>& before,
                               const std::vector<discord::overlay::OverlayUser>& next) {
    constexpr std::size_t most = 8;
    Moves out;
    out.kept.reserve(std::min(before.size(), next.size()));
    // Where `id` comes within the next few entries of `list` from `from`, if it does.
    const auto soon = [](const std::vector<discord::overlay::OverlayUser>& list, std::size_t from, const std::string& id) {
        // Looks at most eight entries ahead, so long lists stay cheap to compare.
        for (std::size_t d = 0; d < most && from + d < list.size(); ++d)
            if (list[from + d].id == id) return std::optional(d);
        return std::optional<std::size_t>();
    };
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < next.size()) {
        if (i < before.size() && j < next.size() && before[i].id == next[j].id) {
            out.kept.emplace_back(i++, j++);
            continue;
        }
        if (out.came.size() + out.went.size() >= most) return std::nullopt;
        if (i == before.size()) {
            out.came.push_back(j++);
        } else if (j == next.size()) {
            // The new list has run out, so whatever remains of the old one has left.
            out.went.push_back(i++);
        } else if (const auto ahead = soon(next, j, before[i].id); ahead && !soon(before, i, next[j].id)) {
            // The old member still turns up shortly and the new one is not in the old list nearby,
            // so the new one was inserted before it.
            out.came.push_back(j++);
        } else {
            out.went.push_back(i++);
        }
    }
    // A member seen both going and coming moved: that is no longer a few moves.
    std::unordered_set<std::string_view> went;
    // From A B to B A the walk reports A as both gone and come; such a reorder is refused here and
    // gets a full update.
    for (const std::size_t w : out.went) went.insert(before[w].id);
    for (const std::size_t c : out.came)
        if (went.contains(next[c].id)) return std::nullopt;
    return out;
}

}  // namespace

void OverlayModel::set_state(discord::overlay::OverlayState state) {
    const std::int64_t t = now();
    // Expired marks go first, so the new state is applied to rows that are current at `t`.
    rows_.advance(t);
    quiet_.advance(t);
    if (same_members(state_, state)) {
        // Only the members that differ are looked at again.
        for (std::size_t i = 0; i < state.users.size(); ++i) {
            const discord::overlay::OverlayUser& user = state.users[i];
            if (user == state_.users[i]) continue;
            rows_.update_member(user);
            quiet_.update_member(user, t);
        }
    } else if (const auto moves = discord::overlay::other_channel(state_.channel, state.channel)
                                      ? std::nullopt
                                      : few_moves(state_.users, state.users)) {
        // A few came or went: only they and the members that changed are looked at.
        std::vector<std::string> went;
        // Ids are copied out because places in the old list mean nothing to the trackers.
        for (const std::size_t w : moves->went) went.push_back(state_.users[w].id);
        // The row tracker may decline the moves; both trackers then take the full update.
        if (rows_.update_moves(state, moves->came, went, t)) {
            for (const auto& [before, next] : moves->kept) {
                const discord::overlay::OverlayUser& user = state.users[next];
                if (user == state_.users[before]) continue;
                rows_.update_member(user);
                quiet_.update_member(user, t);
            }
            for (const std::string& id : went) quiet_.forget(id);
            for (const std::size_t c : moves->came) quiet_.update_member(state.users[c], t);
        } else {
            rows_.update(state, t);
            quiet_.update(state.users, t);
        }
    } else {
        rows_.update(state, t);
        quiet_.update(state.users, t);
    }
    // Another own id changes which row is hidden by `hide_me`, so all rows count as changed.
    if (state.me_id != state_.me_id) changes_.everything();
    // Replaced last, since the comparisons above need the old members.
    state_ = std::move(state);
    announce_rows();
    schedule();
    emit changed();
}

void OverlayModel::set_settings(storage::SettingsView settings) {
    const bool was_click_through = look_.click_through;
    settings_ = std::move(settings);
    look_ = overlay_look(settings_);
    // Sent only on the step from off to on, once `look_` already holds the new value.
    if (look_.click_through && !was_click_through) emit click_through_began();
    emit changed();
}

void OverlayModel::set_pinned(bool pinned) {
    if (!settings_) return;
    settings_->settings.pinned = pinned;
    look_ = overlay_look(settings_);
    emit changed();
}

void OverlayModel::set_view_options(storage::ViewOptions options) {
    options_ = std::move(options);
    // Options such as `only_speaking` affect every row, and also which deadlines count, hence the
    // new schedule below.
    changes_.everything();
    announce_rows();
    schedule();
    emit changed();
}

void OverlayModel::set_desktop_reduce_motion(bool reduce) {
    desktop_reduce_motion_ = reduce;
    emit changed();
}

void OverlayModel::click_through_toast(bool on) {
    const std::int64_t t = now();
    // Outlives the toast itself: `tick` clears the text but keeps this time for the check before
    // opening a card.
    last_toast_ = t;
    toast_ = toast_text(on);
    toast_until_ = t + toast_ms;
    schedule();
    emit changed();
}

// The pointers go into the tracker's rows and hold until those change. Without a known own id
// nothing is hidden.
std::vector<const OverlayRow*> OverlayModel::shown_rows() const {
    std::vector<const OverlayRow*> out;
    out.reserve(rows().size());
    const bool hide = options_.hide_me && state_.me_id;
    for (const OverlayRow& row : rows())
        if (!hide || row.user.id != *state_.me_id) out.push_back(&row);
    return out;
}

bool OverlayModel::alone() const {
    // The empty check matters because `all_of` is true for no rows, which would report an empty
    // channel as alone.
    return options_.hide_me && state_.me_id && !rows().empty() &&
           std::all_of(rows().begin(), rows().end(), [&](const OverlayRow& r) { return r.user.id == *state_.me_id; });
}

// Rows still joining or leaving are not quiet, whatever the tracker says.
bool OverlayModel::is_quiet(const OverlayRow& row) const {
    return options_.only_speaking && row.presence == Presence::Active && quiet_.is_quiet(row.user.id);
}

bool OverlayModel::window_wanted() const { return !options_.only_in_voice || state_.channel.has_value(); }

}  // namespace parlo::ui::views

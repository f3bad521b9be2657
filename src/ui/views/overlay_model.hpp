#pragma once
// What the overlay shows, in one place: the overlay state as the voice
// tracking hands it over, the settings and layout options that shape it,
// the rows with their join and leave marks, the quiet members of the
// only-speaking layout and the click-through toast. The view draws only from
// here; the model wakes itself for its own timers.
#include "discord/overlay/overlay_state.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"
#include "ui/views/quiet_rows.hpp"
#include "ui/views/row_tracker.hpp"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace parlo::ui::views {

// The settings as the overlay reads them, with their values before any came.
struct OverlayLook {
    bool pinned = false;
    bool click_through = false;
    bool right_aligned = false;
    double opacity = 1.0;  // 0.2..1
    bool keep_names = false;
    std::optional<bool> has_credentials;
    friend bool operator==(const OverlayLook&, const OverlayLook&) = default;
};
OverlayLook overlay_look(const std::optional<storage::SettingsView>& settings);

class OverlayModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>;  // monotonic milliseconds

    explicit OverlayModel(QObject* parent = nullptr);

    // Tests drive time: with a clock of their own the model starts no timer
    // and `tick` runs what is due.
    void set_clock(Clock clock);
    std::int64_t now() const { return clock_(); }
    void tick();
    // The next moment something changes by itself (a highlight ending, a
    // row fading, the toast going), if any.
    std::optional<std::int64_t> next_deadline() const;

    void set_state(discord::overlay::OverlayState state);
    void set_settings(storage::SettingsView settings);
    // The pin changed elsewhere: taken only once settings are here.
    void set_pinned(bool pinned);
    void set_view_options(storage::ViewOptions options);
    void set_desktop_reduce_motion(bool reduce);
    // The click chord turned click-through on or off.
    void click_through_toast(bool on);

    const discord::overlay::OverlayState& state() const { return state_; }
    const std::optional<storage::SettingsView>& settings() const { return settings_; }
    const OverlayLook& look() const { return look_; }
    const storage::ViewOptions& view_options() const { return options_; }
    bool reduce_motion() const { return options_.reduce_motion || desktop_reduce_motion_; }
    const std::optional<QString>& toast() const { return toast_; }
    std::optional<std::int64_t> last_toast_ms() const { return last_toast_; }

    // Every row, and the ones drawn (the user's own left out with hide me).
    const std::vector<OverlayRow>& rows() const { return rows_.rows(); }
    std::vector<const OverlayRow*> shown_rows() const;
    // The row of a member, if it has one, and its place among the rows.
    const OverlayRow* row(const std::string& id) const { return rows_.find(id); }
    std::optional<std::size_t> row_index(const std::string& id) const {
        const OverlayRow* r = rows_.find(id);
        return r ? std::optional(std::size_t(r - rows().data())) : std::nullopt;
    }

    // Only the user's own, hidden, row: the user is alone in the channel.
    bool alone() const;
    // Faded out in the only-speaking layout.
    bool is_quiet(const OverlayRow& row) const;
    bool is_own(const OverlayRow& row) const { return state_.me_id && row.user.id == *state_.me_id; }
    // Whether the window is wanted at all (only while in a voice channel).
    bool window_wanted() const;

signals:
    // Just before `changed`, when rows changed: those whose member, presence
    // or quiet mark changed, or all of them when rows came, went or the
    // options changed, so a view lays out only those again.
    void rows_changed(const parlo::ui::views::RowChanges& changes);
    void changed();
    // Click-through turned on: an open card closes.
    void click_through_began();

private:
    void schedule();
    void announce_rows();

    Clock clock_;
    bool own_clock_ = true;
    QTimer timer_;
    discord::overlay::OverlayState state_;
    std::optional<storage::SettingsView> settings_;
    OverlayLook look_;
    storage::ViewOptions options_;
    bool desktop_reduce_motion_ = false;
    std::optional<QString> toast_;
    std::optional<std::int64_t> toast_until_, last_toast_;
    RowTracker rows_;
    QuietTracker quiet_;
    RowChanges changes_;
};

}  // namespace parlo::ui::views

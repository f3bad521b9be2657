#pragma once
// The overlay window: frameless, transparent and always on top, created
// hidden at start and living until the process ends. It holds the window's
// flags (on top, click-through), showing and hiding it, its placement
// (restored at start; every move and resize the user makes, with the mouse or
// through the window manager, is saved through the debounced GeometrySaver,
// and so is the size a change of layout gives it), its size in the layout in
// use and keeping it at the top of the always-on-top band. Wherever the
// program puts the window (shown, a new layout, the screens changed) it goes
// where the user left it, fitted onto a screen; that fitting is never saved,
// so a monitor that comes back gets the window back.
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/config_dir.hpp"
#include "base/error.hpp"
#include "storage/overlay_geometry.hpp"
#include "storage/view_options.hpp"
#include "ui/geometry_saver.hpp"
#include "ui/shell_window.hpp"
#include "ui/views/avatar_loader.hpp"
#include "ui/views/overlay_actions.hpp"
#include "ui/views/overlay_model.hpp"

class QIcon;
class QTimer;
class QWindow;

namespace parlo::ui {
namespace views {
class OverlayView;
}

class OverlayWindow : public QObject {
public:
    // `actions`: what the overlay's buttons and card call (moving the
    // window is the overlay window's own); `closed`: the user closed the
    // window (through the window manager), which is not closed but handed
    // to it.
    OverlayWindow(views::OverlayActions actions, std::function<void()> closed, std::function<base::ConfigDir()> config_dir,
                  GeometrySaver::Scheduler schedule_save, QObject* parent = nullptr);

    // What the overlay shows (main thread).
    views::OverlayModel& model() { return model_; }
    views::OverlayView& view() { return *view_; }
    QWidget& widget() { return *window_; }

    // Start-up, main thread.
    // Always on top, no decorations, no shadow; click-through survives new frames.
    void prepare_flags();
    // Applies the saved placement when it is on a monitor, with the size the
    // layout starts with (storage::start_size).
    void restore_geometry(const storage::ViewOptions& layout);
    // Takes the restored placement as the one already saved.
    void remember_current_geometry();
    std::uintptr_t native_handle();
    // Raises the overlay whenever the foreground window changes.
    void start_topmost_keeper();
    void set_icon(const QIcon& icon);

    // Any thread. `activate` false leaves the keyboard focus where it is.
    void show(bool activate = true);
    void hide();
    void set_click_through(bool on);
    void keep_on_top();
    // A pinned overlay stays put: no grips to resize or move it.
    void set_pinned(bool pinned);
    // Gives the window a layout's size, keeping its top-left corner; the
    // saved placement takes the size too.
    void resize_for_layout(storage::WindowSize size);
    bool visible() const { return shown_.load(); }
    // The size in the layout in use: as restored, as a change of layout set
    // it or as the user last made it; not as fitted onto a screen. Any thread.
    storage::WindowSize layout_size() const;

    // Quit: a placement waiting to be saved is written now.
    void flush_placement() { saver_.flush(); }

    // The current placement; none while minimized.
    std::optional<storage::WindowGeometry> read_geometry() const;
    // The placement in "overlay-window.json" when it is usable and on a monitor.
    std::optional<storage::WindowGeometry> saved_placement() const;

private:
    // Puts the visible overlay at the top of the always-on-top band (main thread).
    void raise();
    // The native window, created when needed.
    QWindow* handle();
    // Sets one flag on the native window and keeps the widget's copy the same.
    void set_flag(Qt::WindowType flag, bool on);
    // Whether a move or resize now is one the user makes (main thread).
    bool user_placing();
    // The program is about to place the window itself: what follows soon is
    // not the user's.
    void placing_itself();
    // Puts the window where the user left it, fitted onto a screen; where it
    // stands when the user never placed it.
    void place_for_user();
    // The user started moving or resizing the overlay from the overlay itself.
    void user_gesture_started();
    // Shows the window now (main thread).
    void show_now(bool activate);

    void set_layout_size(storage::WindowSize size);
    // The window takes input only where the overlay paints (and on its
    // resize grips while it is not pinned), unless it lets every click
    // through.
    void apply_input_shape();

    std::function<base::ConfigDir()> config_dir_;
    GeometrySaver saver_;
    std::optional<storage::WindowGeometry> restored_;  // main thread: the placement restored at start
    mutable std::mutex layout_size_mutex_;
    storage::WindowSize layout_size_{320, 480};
    ShellWindow* window_ = nullptr;
    views::OverlayModel model_;
    views::AvatarLoader avatars_;
    views::OverlayView* view_ = nullptr;
    bool pinned_ = false;  // main thread
    std::atomic<bool> shown_{false};
    bool click_through_ = false;  // main thread
    bool shown_once_ = false;     // main thread
    bool wanted_shown_ = false;   // main thread: the last of show() and hide() was show()
    // main thread: the placement the user last gave the window, with the
    // size of the layout in use; the window is there unless a screen is not
    std::optional<storage::WindowGeometry> user_placement_;
    std::chrono::steady_clock::time_point own_placement_until_{};
    std::chrono::steady_clock::time_point user_gesture_until_{};
    QTimer* gesture_poll_ = nullptr;
};

}  // namespace parlo::ui

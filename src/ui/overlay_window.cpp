#include "ui/overlay_window.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <vector>

#include "base/atomic_file.hpp"
#include "click_chord/chord_thread.hpp"
#include "logging/log.hpp"
#include "storage/json_file.hpp"
#include "ui/external_overlay.hpp"
#include "ui/foreground_watcher.hpp"
#include "ui/input_shape.hpp"
#include "ui/main_thread.hpp"
#include "ui/pointer_buttons.hpp"
#include "ui/raise_window.hpp"
#include "ui/reframe_watch.hpp"
#include "ui/screen_fit.hpp"
#include "ui/views/overlay_view.hpp"

namespace parlo::ui {
namespace {

constexpr const char* target = "parlo_lib::windows";

// A placement change this soon after one seen with a mouse button held (or
// after a move or resize started from the overlay itself) is still the
// user's: the end of a drag may be reported after the button went up.
constexpr std::chrono::milliseconds user_gesture_grace{1000};

// A placement change this soon after the program placed the window itself
// (or showed it, or the screens changed) is the echo of that, or the window
// manager placing the window anew: not the user's.
constexpr std::chrono::milliseconds own_placement_settle{1000};

std::vector<storage::Monitor> monitors() {
    std::vector<storage::Monitor> out;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double s = screen->devicePixelRatio();
        out.push_back({static_cast<std::int32_t>(std::lround(g.x() * s)), static_cast<std::int32_t>(std::lround(g.y() * s)),
                       static_cast<std::int32_t>(std::lround(g.width() * s)),
                       static_cast<std::int32_t>(std::lround(g.height() * s)), s});
    }
    return out;
}

}  // namespace

OverlayWindow::OverlayWindow(views::OverlayActions actions, std::function<void()> closed,
                             std::function<base::ConfigDir()> config_dir,
                             GeometrySaver::Scheduler schedule_save, QObject* parent)
    : QObject(parent),
      config_dir_(std::move(config_dir)),
      saver_(std::move(schedule_save), [this](const storage::WindowGeometry& placement) -> base::Status {
          return save_geometry_file(config_dir_(), placement);
      }) {
    ShellWindow::Hooks hooks;
    hooks.close_instead = std::move(closed);
    // Every move and resize the user makes is remembered, with the mouse or
    // through the window manager (its keys, tiling, snapping); never the
    // program's own restoring, sizing and fitting onto a screen, nor the
    // window manager placing the window when it is shown.
    hooks.on_placement_changed = [this] {
        if (!user_placing() && std::chrono::steady_clock::now() < own_placement_until_) return;
        const auto placement = read_geometry();
        if (!placement || placement == user_placement_) return;
        user_placement_ = placement;
        set_layout_size({placement->width, placement->height});
        saver_.placement_changed(*placement);
    };
    hooks.on_user_gesture = [this] { user_gesture_started(); };
    // Wherever the program puts the window, it puts it where the user left it,
    // as near as the screens allow.
    hooks.place_on_screen = [this] { place_for_user(); };
    hooks.on_screens_changing = [this] { placing_itself(); };
    hooks.resize_grips = true;
    // The input shape holds the grips where they are now, not where they
    // were before the resize (as after a maximize taken back).
    hooks.on_resized = [this] {
        if (view_ != nullptr) apply_input_shape();
    };
    hooks.never_maximized = true;
    hooks.on_visibility_changed = [this](bool shown) { shown_.store(shown); };
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::NoDropShadowWindowHint | Qt::WindowMinimizeButtonHint |
                                  Qt::WindowCloseButtonHint;
    window_ = new ShellWindow(flags, std::move(hooks));
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window_->setWindowTitle(QStringLiteral("Parlo"));
    window_->resize(320, 480);
    window_->setMinimumSize(180, 88);
    window_->setObjectName(QStringLiteral("parlo-overlay"));

    actions.start_window_drag = [this] { window_->start_dragging(); };
    view_ = new views::OverlayView(model_, avatars_, std::move(actions));
    window_->set_content(view_);
    connect(view_, &views::OverlayView::input_region_changed, this, [this] { apply_input_shape(); });
}

void OverlayWindow::apply_input_shape() {
    if (click_through_ || window_->windowHandle() == nullptr) return;
    QRegion region = view_->input_region();
    if (!pinned_) region += window_->grip_region();
    const base::Status shaped = set_input_shape(static_cast<std::uintptr_t>(window_->winId()), region,
                                                window_->devicePixelRatioF());
    if (!shaped) PARLO_WARN(target, "could not limit the overlay's input to what it shows: " + shaped.error().chain());
}

void OverlayWindow::user_gesture_started() {
    user_gesture_until_ = std::chrono::steady_clock::now() + user_gesture_grace;
    // The window manager may tell the window where it went only once the
    // button is up: the gesture lasts as long as the button is held.
    if (gesture_poll_ == nullptr) {
        gesture_poll_ = new QTimer(this);
        gesture_poll_->setInterval(100);
        connect(gesture_poll_, &QTimer::timeout, this, [this] {
            if (!pointer_button_held()) gesture_poll_->stop();
            else user_gesture_until_ = std::chrono::steady_clock::now() + user_gesture_grace;
        });
    }
    gesture_poll_->start();
}

void OverlayWindow::placing_itself() { own_placement_until_ = std::chrono::steady_clock::now() + own_placement_settle; }

void OverlayWindow::place_for_user() {
    placing_itself();
    if (!user_placement_) {
        fit_onto_screen(window_);
        return;
    }
    // The user's placement is the frame's corner in physical pixels and the
    // inner size; the frame's edges stay as they are.
    const double s = window_->devicePixelRatioF();
    const QSize edges = window_->frameGeometry().size() - window_->size();
    const auto side = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, QWIDGETSIZE_MAX)); };
    const QRect wanted(static_cast<int>(std::lround(user_placement_->x / s)),
                       static_cast<int>(std::lround(user_placement_->y / s)),
                       side(user_placement_->width) + edges.width(), side(user_placement_->height) + edges.height());
    place_onto_screen(window_, wanted);
}

bool OverlayWindow::user_placing() {
    const auto now = std::chrono::steady_clock::now();
    if (pointer_button_held()) user_gesture_until_ = now + user_gesture_grace;
    return now < user_gesture_until_;
}

QWindow* OverlayWindow::handle() {
    if (window_->windowHandle() == nullptr) window_->winId();  // creates the native window
    return window_->windowHandle();
}

void OverlayWindow::set_flag(Qt::WindowType flag, bool on) {
    QWindow* native = handle();
    if (native == nullptr) return;
    native->setFlag(flag, on);
    // The widget keeps the same flags, so nothing it re-applies later (when
    // it is shown again) drops one.
    window_->overrideWindowFlags(native->flags());
}

void OverlayWindow::prepare_flags() {
    set_flag(Qt::WindowStaysOnTopHint, true);
    set_flag(Qt::FramelessWindowHint, true);
    set_flag(Qt::NoDropShadowWindowHint, true);
    // Each new frame the window manager gives the overlay takes input of its
    // own until it learns the overlay's input shape again.
    const base::Status watching = watch_reframing(static_cast<std::uintptr_t>(window_->winId()), [this] {
        if (!click_through_) {
            apply_input_shape();
            return;
        }
        set_flag(Qt::WindowTransparentForInput, false);
        set_flag(Qt::WindowTransparentForInput, true);
    });
    if (!watching) PARLO_WARN(target, "could not watch the overlay's frame: " + watching.error().chain());
    // Game-session compositors draw it above the fullscreen game.
    if (const base::Status marked = mark_external_overlay(static_cast<std::uintptr_t>(window_->winId())); !marked)
        PARLO_WARN(target, "could not mark the overlay for game sessions: " + marked.error().chain());
}

std::optional<storage::WindowGeometry> OverlayWindow::read_geometry() const {
    storage::WindowReading r;
    r.minimized = window_->isMinimized();
    r.scale = window_->devicePixelRatioF();
    const QPoint pos = window_->frameGeometry().topLeft();
    r.x = static_cast<std::int32_t>(std::lround(pos.x() * r.scale));
    r.y = static_cast<std::int32_t>(std::lround(pos.y() * r.scale));
    r.physical_width = window_->width() * r.scale;
    r.physical_height = window_->height() * r.scale;
    return geometry_from_reading(r);
}

std::optional<storage::WindowGeometry> OverlayWindow::saved_placement() const {
    const base::ConfigDir dir = config_dir_();
    if (!dir) return std::nullopt;
    const auto text = storage::read_config_file(*dir, storage::geometry_file_name, storage::max_file_bytes, target);
    if (!text) return std::nullopt;
    const auto placement = storage::parse_geometry(*text);
    if (!placement) return std::nullopt;
    if (!placement_on_screen(*placement, monitors())) {
        PARLO_INFO(target, "saved overlay position is off-screen; using the default");
        return std::nullopt;
    }
    return placement;
}

void OverlayWindow::restore_geometry(const storage::ViewOptions& layout) {
    placing_itself();
    restored_ = saved_placement();
    if (restored_) {
        const double s = window_->devicePixelRatioF();
        window_->move(static_cast<int>(std::lround(restored_->x / s)), static_cast<int>(std::lround(restored_->y / s)));
    }
    const storage::WindowSize size = start_size(restored_, layout);
    set_layout_size(size);
    window_->resize(static_cast<int>(std::min<std::uint32_t>(size.width, QWIDGETSIZE_MAX)),
                    static_cast<int>(std::min<std::uint32_t>(size.height, QWIDGETSIZE_MAX)));
}

void OverlayWindow::remember_current_geometry() {
    saver_.set_saved(restored_);
    user_placement_ = restored_;
}

void OverlayWindow::set_layout_size(storage::WindowSize size) {
    std::lock_guard lock(layout_size_mutex_);
    layout_size_ = size;
}

storage::WindowSize OverlayWindow::layout_size() const {
    std::lock_guard lock(layout_size_mutex_);
    return layout_size_;
}

std::uintptr_t OverlayWindow::native_handle() { return static_cast<std::uintptr_t>(window_->winId()); }

void OverlayWindow::start_topmost_keeper() {
    const base::Status watching = topmost::watch_foreground_changes([this] {
        // Main thread: a hidden overlay is left alone.
        if (visible()) raise();
    });
    if (!watching)
        PARLO_WARN("parlo_lib::windows::topmost",
                   "could not watch foreground changes; the overlay may fall behind other windows");
}

void OverlayWindow::set_icon(const QIcon& icon) { window_->setWindowIcon(icon); }

void OverlayWindow::raise() {
    if (window_->isVisible()) topmost::raise_to_top(window_);
}

void OverlayWindow::show(bool activate) {
    ui::on_main_thread([this, activate] {
        wanted_shown_ = true;
        show_now(activate);
    });
}

void OverlayWindow::show_now(bool activate) {
    {
        // Qt hands the widget's attribute to the native window only when it
        // creates it; each show reads the native window's copy.
        window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        if (QWindow* native = handle()) native->setProperty("_q_showWithoutActivating", !activate);
        // Shown again where it was: without a position of its own the window
        // manager would place it anew each time.
        // (Setting the position, even unchanged, makes it the window's own.)
        placing_itself();
        if (QWindow* native = window_->windowHandle(); native && shown_once_ && !window_->isVisible())
            native->setPosition(native->position());
        shown_once_ = true;
        window_->show();
        if (window_->isMinimized()) window_->showNormal();
        apply_input_shape();
        ui::post_to_main_thread([this] {
            raise();
            click_chord::wake_chord_thread();
        });
    }
}

void OverlayWindow::hide() {
    ui::on_main_thread([this] {
        wanted_shown_ = false;
        window_->hide();
    });
}

void OverlayWindow::set_click_through(bool on) {
    ui::on_main_thread([this, on] {
        if (handle() == nullptr) {
            PARLO_WARN(target, "could not set click-through: the overlay has no native window");
        } else {
            click_through_ = on;
            set_flag(Qt::WindowTransparentForInput, on);
            // Letting clicks in again gives the window its whole area back.
            apply_input_shape();
        }
        ui::post_to_main_thread([this] { raise(); });
    });
}

void OverlayWindow::set_pinned(bool pinned) {
    ui::on_main_thread([this, pinned] {
        pinned_ = pinned;
        window_->set_grips_shown(!pinned);
        apply_input_shape();
    });
}

void OverlayWindow::keep_on_top() {
    ui::on_main_thread([this] { set_flag(Qt::WindowStaysOnTopHint, true); });
}

void OverlayWindow::resize_for_layout(storage::WindowSize size) {
    // At once, so a change of layout right after this one remembers this size.
    set_layout_size(size);
    ui::on_main_thread([this, size] {
        saver_.layout_resized(size);
        if (user_placement_) {
            user_placement_->width = size.width;
            user_placement_->height = size.height;
        }
        if (window_->isVisible()) {
            // The user chose the layout: where the window lands at its size,
            // on a screen, is the user's placement from now on.
            user_gesture_until_ = std::chrono::steady_clock::now() + user_gesture_grace;
            if (user_placement_) {
                place_for_user();
                return;
            }
        }
        // Qt keeps the top-left corner.
        window_->resize(static_cast<int>(std::min<std::uint32_t>(size.width, QWIDGETSIZE_MAX)),
                        static_cast<int>(std::min<std::uint32_t>(size.height, QWIDGETSIZE_MAX)));
    });
}

}  // namespace parlo::ui

#include "ui/qt_desktop.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <vector>

#include "base/atomic_file.hpp"
#include "click_chord/chord_thread.hpp"
#include "logging/log.hpp"
#include "storage/start_at_login.hpp"
#include "ui/app_icon.hpp"
#include "ui/foreground_permission.hpp"
#include "ui/foreground_watcher.hpp"
#include "ui/main_thread.hpp"
#include "ui/pointer_buttons.hpp"
#include "ui/raise_window.hpp"
#include "ui/reframe_watch.hpp"
#include "ui/system_opener.hpp"
#include "ui/web_window.hpp"

namespace parlo::windows {
namespace {

constexpr const char* target = "parlo_lib::windows";

// A placement change this soon after one seen with a mouse button held (or
// after a move or resize started from the overlay itself) is still the
// user's: the end of a drag may be reported after the button went up.
constexpr std::chrono::milliseconds user_gesture_grace{1000};

bool on_main_thread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs `work` now when on the main thread, else posts it there.
template <class F>
void on_main(F&& work) {
    if (on_main_thread()) work();
    else lib::run_on_main_thread(std::forward<F>(work));
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> out;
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

QtDesktop::QtDesktop(Wiring wiring)
    : wiring_(std::move(wiring)),
      saver_(wiring_.schedule_save, [this](const WindowGeometry& placement) -> Status {
          return save_geometry_file(wiring_.config_dir(), placement);
      }) {
    // The overlay: frameless, transparent, always on top, shown in the
    // taskbar, hidden until the start-up routine decides.
    overlay_ = make_window(false);
    overlay_->setWindowTitle(QStringLiteral("Parlo"));
    overlay_->resize(320, 480);
    overlay_->setMinimumSize(180, 88);
}

QtDesktop::~QtDesktop() = default;

WebWindow* QtDesktop::make_window(bool settings_mode) {
    WebWindow::Hooks hooks;
    hooks.run_command = wiring_.run_command;
    hooks.open_url = [this](const std::string& url) -> std::string {
        const Status opened = open_url(url);
        return opened ? std::string() : opened.error().plain();
    };
    Qt::WindowFlags flags = Qt::Window;
    if (!settings_mode) {
        flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint |
                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        hooks.close_hides = true;
        // Only the user's own moves and resizes are remembered: not the
        // window manager placing the window when it is shown, nor the
        // program's own sizing and restoring.
        hooks.on_placement_changed = [this] {
            if (!user_placing()) return;
            if (const auto placement = read_geometry()) saver_.placement_changed(*placement);
        };
        hooks.on_user_gesture = [this] { user_gesture_started(); };
        hooks.resize_grips = true;
        hooks.never_maximized = true;
        hooks.on_visibility_changed = [this](bool shown) { overlay_shown_.store(shown); };
    }
    auto* window = new WebWindow(settings_mode, flags, std::move(hooks));
    if (!settings_mode) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    PageBridge* bridge = window->bridge();
    bridges_.insert(bridge);
    connect(bridge, &QObject::destroyed, this, [this, bridge] { bridges_.erase(bridge); });
    return window;
}

bool QtDesktop::overlay_exists() { return overlay_ != nullptr; }

void QtDesktop::user_gesture_started() {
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

bool QtDesktop::user_placing() {
    const auto now = std::chrono::steady_clock::now();
    if (pointer_button_held()) user_gesture_until_ = now + user_gesture_grace;
    return now < user_gesture_until_;
}

QWindow* QtDesktop::overlay_handle() {
    if (!overlay_) return nullptr;
    if (overlay_->windowHandle() == nullptr) overlay_->winId();  // creates the native window
    return overlay_->windowHandle();
}

void QtDesktop::set_overlay_flag(Qt::WindowType flag, bool on) {
    QWindow* handle = overlay_handle();
    if (handle == nullptr) return;
    handle->setFlag(flag, on);
    // The widget keeps the same flags, so nothing it re-applies later (when
    // it is shown again) drops one.
    overlay_->overrideWindowFlags(handle->flags());
}

void QtDesktop::prepare_overlay_flags() {
    if (!overlay_) return;
    set_overlay_flag(Qt::WindowStaysOnTopHint, true);
    set_overlay_flag(Qt::FramelessWindowHint, true);
    set_overlay_flag(Qt::NoDropShadowWindowHint, true);
    // Each new frame the window manager gives the overlay takes input of its
    // own until it learns the overlay's input shape again.
    const Status watching = watch_reframing(static_cast<std::uintptr_t>(overlay_->winId()), [this] {
        if (!click_through_) return;
        set_overlay_flag(Qt::WindowTransparentForInput, false);
        set_overlay_flag(Qt::WindowTransparentForInput, true);
    });
    if (!watching) PARLO_WARN(target, "could not watch the overlay's frame: " + watching.error().chain());
}

std::optional<WindowGeometry> QtDesktop::read_geometry() const {
    if (!overlay_) return std::nullopt;
    WindowReading r;
    r.minimized = overlay_->isMinimized();
    r.scale = overlay_->devicePixelRatioF();
    const QPoint pos = overlay_->frameGeometry().topLeft();
    r.x = static_cast<std::int32_t>(std::lround(pos.x() * r.scale));
    r.y = static_cast<std::int32_t>(std::lround(pos.y() * r.scale));
    r.physical_width = overlay_->width() * r.scale;
    r.physical_height = overlay_->height() * r.scale;
    return geometry_from_reading(r);
}

std::optional<WindowGeometry> QtDesktop::saved_placement() const {
    const ConfigDir dir = wiring_.config_dir();
    if (!dir) return std::nullopt;
    const auto text = read_whole_file(*dir / geometry_file_name);
    if (!text) return std::nullopt;
    const auto placement = parse_geometry(*text);
    if (!placement) return std::nullopt;
    if (!placement_on_screen(*placement, monitors())) {
        PARLO_INFO(target, "saved overlay position is off-screen; using the default");
        return std::nullopt;
    }
    return placement;
}

void QtDesktop::restore_geometry(const settings_store::ViewOptions& layout) {
    if (!overlay_) return;
    const std::optional<WindowGeometry> placement = saved_placement();
    if (placement) {
        const double s = overlay_->devicePixelRatioF();
        overlay_->move(static_cast<int>(std::lround(placement->x / s)), static_cast<int>(std::lround(placement->y / s)));
    }
    const WindowSize size = start_size(placement, layout);
    overlay_->resize(static_cast<int>(std::min<std::uint32_t>(size.width, QWIDGETSIZE_MAX)),
                     static_cast<int>(std::min<std::uint32_t>(size.height, QWIDGETSIZE_MAX)));
}

void QtDesktop::remember_current_geometry() { saver_.set_saved(read_geometry()); }

std::uintptr_t QtDesktop::overlay_native_handle() {
    if (!overlay_) return 0;
    return static_cast<std::uintptr_t>(overlay_->winId());
}

void QtDesktop::raise_overlay() {
    if (overlay_ && overlay_->isVisible()) topmost::raise_to_top(overlay_);
}

Status QtDesktop::show_overlay() {
    if (!overlay_) return fail("Overlay window is missing.");
    on_main([this] {
        // Shown again where it was: without a position of its own the window
        // manager would place it anew each time.
        // (Setting the position, even unchanged, makes it the window's own.)
        if (QWindow* handle = overlay_->windowHandle(); handle && overlay_shown_once_ && !overlay_->isVisible())
            handle->setPosition(handle->position());
        overlay_shown_once_ = true;
        overlay_->show();
        if (overlay_->isMinimized()) overlay_->showNormal();
        lib::run_on_main_thread([this] {
            raise_overlay();
            mouse_chord::wake_chord_thread();
        });
    });
    return {};
}

void QtDesktop::hide_overlay() {
    if (!overlay_) return;
    on_main([this] { overlay_->hide(); });
}

void QtDesktop::apply_click_through(bool on) {
    if (!overlay_) return;
    on_main([this, on] {
        if (overlay_handle() == nullptr) {
            PARLO_WARN(target, "could not set click-through: the overlay has no native window");
        } else {
            click_through_ = on;
            set_overlay_flag(Qt::WindowTransparentForInput, on);
        }
        lib::run_on_main_thread([this] { raise_overlay(); });
    });
}

void QtDesktop::apply_pinned(bool pinned) {
    if (!overlay_) return;
    on_main([this, pinned] {
        set_overlay_flag(Qt::WindowStaysOnTopHint, true);
        broadcast("pin-changed", pinned);
    });
}

void QtDesktop::apply_view_options(const settings_store::ViewOptions& options) {
    on_main([this, size = overlay_size(options)] {
        // Qt keeps the top-left corner; the placement saver stores the new size.
        if (overlay_) overlay_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    });
    refresh_tray_menu();
}

void QtDesktop::refresh_tray_menu() {
    on_main([this] {
        if (tray_ == nullptr) return;
        auto menu = std::make_unique<QMenu>();
        const std::function<void(QMenu*, const std::vector<TrayEntry>&)> add = [&](QMenu* into,
                                                                                  const std::vector<TrayEntry>& entries) {
            for (const TrayEntry& entry : entries) {
                if (entry.separator()) {
                    into->addSeparator();
                    continue;
                }
                if (!entry.submenu.empty()) {
                    QMenu* sub = into->addMenu(QString::fromStdString(entry.text));
                    sub->setObjectName(QString::fromStdString(entry.id));
                    add(sub, entry.submenu);
                    continue;
                }
                QAction* action = into->addAction(QString::fromStdString(entry.text));
                action->setObjectName(QString::fromStdString(entry.id));
                if (entry.checked) {
                    action->setCheckable(true);
                    action->setChecked(*entry.checked);
                }
                connect(action, &QAction::triggered, this, [this, id = entry.id] { wiring_.tray_action(id); });
            }
        };
        add(menu.get(), tray_menu_entries(wiring_.tray_flags()));
        tray_->setContextMenu(menu.get());
        // The old menu may be the one whose action is running right now.
        if (tray_menu_) tray_menu_.release()->deleteLater();
        tray_menu_ = std::move(menu);
    });
}

Status QtDesktop::create_tray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The icon is created anyway: a tray host that starts later picks it up.
        PARLO_INFO("parlo_lib", "no system tray is running yet");
    }
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName(QStringLiteral("parlo"));
    tray_->setToolTip(QStringLiteral("Parlo"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) (void)show_overlay();
    });
    // Shown once it has an image: the program's own icon comes a step later.
    if (!QApplication::windowIcon().isNull()) {
        tray_->setIcon(QApplication::windowIcon());
        tray_->show();
    }
    return {};
}

void QtDesktop::apply_app_icon() {
    const std::optional<QIcon> icon = decode_app_icon();
    if (!icon) {
        // Without an image the tray still offers its menu (and Quit).
        if (tray_ && !tray_->isVisible()) tray_->show();
        return;
    }
    QApplication::setWindowIcon(*icon);
    if (overlay_) overlay_->setWindowIcon(*icon);
    if (tray_) {
        tray_->setIcon(*icon);
        tray_->show();
    }
}

void QtDesktop::start_topmost_keeper() {
    const Status watching = topmost::watch_foreground_changes([this] {
        // Main thread: a hidden overlay is left alone.
        if (overlay_visible()) raise_overlay();
    });
    if (!watching)
        PARLO_WARN("parlo_lib::windows::topmost",
                   "could not watch foreground changes; the overlay may fall behind other windows");
}

void QtDesktop::start_click_chord(std::uintptr_t native_window) {
    auto probe = mouse_chord::make_pointer_probe(native_window);
    Status started = probe ? mouse_chord::start_chord_thread(std::move(*probe),
                                                             [toggle = wiring_.toggle_click_through] {
                                                                 lib::run_on_main_thread(toggle);
                                                             })
                           : Status(fail(probe.error()));
    if (!started)
        PARLO_WARN("parlo_lib::mouse_chord", "could not start the click-chord thread: " + started.error().chain());
}

void QtDesktop::open_settings_window() {
    on_main([this] {
        if (settings_) {
            focus_settings_window();
            return;
        }
        if (settings_pending_) return;
        // Created on the next turn of the event loop; the caller returns at once.
        settings_pending_ = true;
        lib::run_on_main_thread([this] { create_settings_window(); });
    });
}

void QtDesktop::create_settings_window() {
    settings_pending_ = false;
    if (settings_) {
        focus_settings_window();
        return;
    }
    WebWindow* window = make_window(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Parlo Settings"));
    window->resize(540, 700);
    if (!QApplication::windowIcon().isNull()) window->setWindowIcon(QApplication::windowIcon());
    settings_ = window;
    focus_settings_window();
}

void QtDesktop::focus_settings_window() {
    if (!settings_) return;
    settings_->show();
    settings_->focus_window();
}

void QtDesktop::broadcast(std::string_view event, const nlohmann::ordered_json& payload) {
    // Text that is not valid UTF-8 is replaced rather than refused.
    broadcast_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void QtDesktop::broadcast_text(std::string_view event, std::string json_text) {
    const QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
    if (event == "overlay-state") {
        // Only the newest state matters: one waits for the main thread at most.
        bool queued;
        {
            std::lock_guard lock(overlay_state_mu_);
            queued = overlay_state_.has_value();
            overlay_state_ = std::move(json_text);
        }
        if (queued) return;
        on_main([this, name] {
            std::string newest;
            {
                std::lock_guard lock(overlay_state_mu_);
                newest = std::move(*overlay_state_);
                overlay_state_.reset();
            }
            const QString text = QString::fromStdString(newest);
            for (PageBridge* bridge : bridges_) bridge->send_event(name, text);
        });
        return;
    }
    const QString text = QString::fromStdString(json_text);
    on_main([this, name, text] {
        for (PageBridge* bridge : bridges_) bridge->send_event(name, text);
    });
}

Status QtDesktop::open_url(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) {
        // Qt refuses Discord's "-" host; the profile address is built from a
        // checked user id, so it goes to the system handler as it is.
        if (url.starts_with("discord://-/")) return open_with_system_handler(url);
        return fail("not a valid address: " + url);
    }
    if (!QDesktopServices::openUrl(address)) return fail("no program could open " + url);
    return {};
}

void QtDesktop::allow_any_foreground() { allow_any_process_foreground(); }

Status QtDesktop::apply_launch_at_startup(bool enabled) { return lib::set_start_at_login(enabled); }

void QtDesktop::quit(int exit_code) {
    // Ends at once: background tasks and threads end with the process.
    QCoreApplication::exit(exit_code);
}

}  // namespace parlo::windows

#pragma once
// The desktop side built on Qt: the overlay window (created hidden at start,
// living until the process ends), the settings window (created on demand),
// the tray icon and the event broadcast to every open page.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/config_dir.hpp"
#include "ui/geometry_saver.hpp"
#include "ui/page_bridge.hpp"
#include "ui/startup_desktop.hpp"
#include "ui/tray_menu.hpp"

class QSystemTrayIcon;
class QMenu;
class QIcon;
class QWindow;
class QTimer;

namespace parlo::windows {

class WebWindow;

class QtDesktop : public QObject, public lib::StartupDesktop {
    Q_OBJECT
public:
    struct Wiring {
        CommandFn run_command;                                   // the pages' commands
        std::function<TrayFlags()> tray_flags;                   // read under the settings lock
        std::function<void(const std::string& id)> tray_action;  // a tray item was chosen
        std::function<ConfigDir()> config_dir;
        GeometrySaver::Scheduler schedule_save;                  // runs the debounced save off the main thread
        std::function<void()> toggle_click_through;              // the click chord fired (main thread)
    };

    explicit QtDesktop(Wiring wiring);
    ~QtDesktop() override;

    // Start-up steps, main thread.
    bool overlay_exists() override;
    void prepare_overlay_flags() override;
    void restore_geometry(const settings_store::ViewOptions& layout) override;
    void remember_current_geometry() override;
    std::uintptr_t overlay_native_handle() override;
    void start_topmost_keeper() override;
    void start_click_chord(std::uintptr_t native_window) override;
    Status create_tray() override;
    void apply_app_icon() override;

    // Puts the visible overlay at the top of the always-on-top band (main thread).
    void raise_overlay();
    // Whether the overlay is shown; any thread.
    bool overlay_visible() const { return overlay_shown_.load(); }

    // lib::Desktop
    Status show_overlay() override;
    void hide_overlay() override;
    void apply_click_through(bool on) override;
    void apply_pinned(bool pinned) override;
    void refresh_tray_menu() override;
    void apply_view_options(const settings_store::ViewOptions& options) override;
    void open_settings_window() override;
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override;
    // The same with the payload already written as compact JSON text. Of
    // overlay states, only the newest waits for the main thread.
    void broadcast_text(std::string_view event, std::string json_text);
    Status open_url(const std::string& url) override;
    void allow_any_foreground() override;
    Status apply_launch_at_startup(bool enabled) override;
    void quit(int exit_code) override;

    // The overlay's current placement; none while minimized.
    std::optional<WindowGeometry> read_geometry() const;
    // The placement in "overlay-window.json" when it is usable and on a monitor.
    std::optional<WindowGeometry> saved_placement() const;

private:
    WebWindow* make_window(bool settings_mode);
    // The overlay's native window, created when needed; null without an overlay.
    QWindow* overlay_handle();
    // Sets one flag on the overlay's native window and keeps the widget's
    // copy of the flags the same.
    void set_overlay_flag(Qt::WindowType flag, bool on);
    // Whether a move or resize now is one the user makes (main thread).
    bool user_placing();
    // The user started moving or resizing the overlay from the overlay itself.
    void user_gesture_started();
    void create_settings_window();
    void focus_settings_window();

    Wiring wiring_;
    WebWindow* overlay_ = nullptr;
    std::atomic<bool> overlay_shown_{false};
    bool click_through_ = false;  // main thread
    bool overlay_shown_once_ = false;  // main thread
    std::chrono::steady_clock::time_point user_gesture_until_{};
    QTimer* gesture_poll_ = nullptr;
    QPointer<WebWindow> settings_;
    bool settings_pending_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> tray_menu_;
    std::set<PageBridge*> bridges_;
    std::mutex overlay_state_mu_;
    std::optional<std::string> overlay_state_;  // the newest state not yet handed to the pages
    GeometrySaver saver_;
};

}  // namespace parlo::windows

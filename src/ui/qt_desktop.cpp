#include "ui/qt_desktop.hpp"

#include <chrono>

#include <QApplication>
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "click_chord/chord_thread.hpp"
#include "logging/log.hpp"
#include "storage/start_at_login.hpp"
#include "ui/app_icon.hpp"
#include "ui/foreground_permission.hpp"
#include "ui/main_thread.hpp"
#include "ui/system_opener.hpp"
#include "ui/views/settings_window.hpp"

namespace parlo::ui {

namespace {

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<QString> config_folder(const base::ConfigDir& dir) {
    if (!dir) return std::nullopt;
    return QString::fromStdString(dir->string());
}

}  // namespace

QtDesktop::QtDesktop(Wiring wiring)
    : wiring_(std::move(wiring)),
      commands_(wiring_.run_command, wiring_.sources),
      overlay_(commands_.overlay_actions([this] { open_settings_window(); }), [this] { overlay_closed(); },
               wiring_.config_dir, wiring_.schedule_save),
      settings_(commands_.settings_actions(),
                {.settings = wiring_.sources.settings,
                 .view_options = wiring_.sources.view_options,
                 .overlay = wiring_.overlay_state,
                 .config_folder = [this] { return config_folder(wiring_.config_dir()); }}),
      tray_({.flags = wiring_.tray_flags,
             .chosen = wiring_.tray_action,
             .clicked = [this] { wiring_.tray_action("tray-show"); }}) {
    // The settings and the layout come once the files are read
    // (prepare_overlay_flags).
    views::OverlayModel& model = overlay_.model();
    model.set_desktop_reduce_motion(desktop_reduces_motion().value_or(false));
    model.set_state(wiring_.overlay_state());
    // Before any other thread sends an event: the sink is read unlocked.
    inspection_ = start_test_inspection(
        {.call = [this](const std::string& command, const nlohmann::json& args,
                        std::function<void(bool, std::string)> reply) {
            commands_.call(command, args, [reply = std::move(reply)](base::Result<std::string> r) {
                if (r) reply(true, std::move(*r));
                else reply(false, r.error().plain());
            });
        }});
}

void QtDesktop::overlay_closed() {
    // The tray brings a closed overlay back; without a tray host nothing
    // would, and a program with no window and no icon could only be killed.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        overlay_.hide();
        return;
    }
    PARLO_INFO("parlo_lib::windows", "the overlay was closed and no system tray is running: quitting");
    wiring_.tray_action("tray-quit");
}

void QtDesktop::prepare_overlay_flags() {
    // The window was made before the files were read: it takes the settings
    // and the layout as loaded.
    overlay_.model().set_settings(wiring_.sources.settings());
    overlay_.model().set_view_options(wiring_.sources.view_options());
    overlay_.prepare_flags();
}

void QtDesktop::broadcast(std::string_view event, const nlohmann::ordered_json& payload) {
    if (inspection_) inspection_(event, payload);
    const std::string name(event);
    ui::on_main_thread([this, name, payload] {
        views::OverlayModel& model = overlay_.model();
        views::SettingsWindow* settings = settings_.view();
        if (name == "settings-changed") {
            const storage::SettingsView view = wiring_.sources.settings();
            model.set_settings(view);
            if (settings != nullptr) settings->set_settings(view);
        } else if (name == "pin-changed") {
            if (payload.is_boolean()) model.set_pinned(payload.get<bool>());
        } else if (name == "click-through-toast") {
            if (payload.is_boolean()) model.click_through_toast(payload.get<bool>());
        } else if (name == "view-options-changed") {
            const storage::ViewOptions options = wiring_.sources.view_options();
            model.set_view_options(options);
            const auto desktop = payload.find("desktop_reduce_motion");
            if (desktop != payload.end() && desktop->is_boolean()) model.set_desktop_reduce_motion(desktop->get<bool>());
            if (settings != nullptr) settings->set_view_options(options);
        } else if (name == "join-history-updated") {
            if (settings != nullptr) settings->set_join_history(wiring_.sources.join_history());
        }
    });
}

void QtDesktop::overlay_state_changed() {
    // One read on the main thread however many changes come before it runs.
    if (overlay_state_due_.exchange(true)) return;
    ui::on_main_thread([this] {
        // A storm of changes is read a frame apart; the first after a
        // quiet spell at once.
        const std::int64_t wait = overlay_state_pacing_.wait(steady_ms());
        if (wait == 0) show_overlay_state();
        else QTimer::singleShot(int(wait), QCoreApplication::instance(), [this] { show_overlay_state(); });
    });
}

void QtDesktop::show_overlay_state() {
    overlay_state_due_.store(false);
    overlay_state_pacing_.read_at(steady_ms());
    discord::overlay::OverlayState state = wiring_.overlay_state();
    if (inspection_) inspection_("overlay-state", discord::overlay::to_json(state));
    if (views::SettingsWindow* settings = settings_.view()) settings->set_status(state.status, state.message);
    overlay_.model().set_state(std::move(state));
}

void QtDesktop::start_click_chord(std::uintptr_t native_window) {
    // A failed probe and a failed thread start end in the same Status, so either one only logs a
    // warning. The chord callback posts the toggle because it has to run on the main thread.
    auto probe = click_chord::make_pointer_probe(native_window);
    base::Status started = probe ? click_chord::start_chord_thread(std::move(*probe),
                                                             [toggle = wiring_.toggle_click_through] {
                                                                 ui::post_to_main_thread(toggle);
                                                             })
                           : base::Status(fail(probe.error()));
    if (!started)
        PARLO_WARN("parlo_lib::mouse_chord", "could not start the click-chord thread: " + started.error().chain());
}

void QtDesktop::apply_app_icon() {
    const std::optional<QIcon> icon = decode_app_icon();
    if (!icon) {
        // Without an image the tray still offers its menu (and Quit).
        tray_.show_without_image();
        return;
    }
    // The overlay's own icon first: the application's then passes over it
    // (a window with an icon of its own keeps it) rather than sending the
    // same large image to the window system twice.
    overlay_.set_icon(*icon);
    QApplication::setWindowIcon(*icon);
    tray_.set_image(*icon);
}

base::Status QtDesktop::show_overlay() {
    overlay_.show();
    return {};
}

void QtDesktop::pin_overlay_in_place(bool pinned) {
    overlay_.keep_on_top();
    overlay_.set_pinned(pinned);
    broadcast("pin-changed", pinned);
}

void QtDesktop::apply_view_options(const storage::ViewOptions&, std::optional<storage::WindowSize> resize_to) {
    if (resize_to) overlay_.resize_for_layout(*resize_to);
    // The menu is rebuilt from wiring_.tray_flags, not from the options passed in, so the settings
    // must already hold the new values.
    refresh_tray_menu();
}

base::Status QtDesktop::open_url(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) {
        // Qt refuses Discord's "-" host; the profile address is built from a
        // checked user id, so it goes to the system handler as it is.
        if (url.starts_with("discord://-/")) return open_with_system_handler(url);
        return base::fail("not a valid address: " + url);
    }
    if (!QDesktopServices::openUrl(address)) return base::fail("no program could open " + url);
    return {};
}

void QtDesktop::allow_any_foreground() { allow_any_process_foreground(); }

base::Status QtDesktop::apply_launch_at_startup(bool enabled) { return storage::set_start_at_login(enabled); }

void QtDesktop::quit(int exit_code) {
    // Ends at once: background tasks and threads end with the process.
    QCoreApplication::exit(exit_code);
}

}  // namespace parlo::ui

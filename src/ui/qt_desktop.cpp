/*
 * Joins the overlay, the settings window and the tray icon to the callbacks in Wiring, and passes
 * most desktop requests on to one of them. Page commands and tray choices leave through wiring_.
 * Events for the pages go out through pages_, which the overlay's bridge joins in the constructor
 * and a settings window's bridge when that window is created.
 */
#include "ui/qt_desktop.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "click_chord/chord_thread.hpp"
#include "logging/log.hpp"
#include "storage/start_at_login.hpp"
#include "ui/app_icon.hpp"
#include "ui/foreground_permission.hpp"
#include "ui/main_thread.hpp"
#include "ui/system_opener.hpp"

namespace parlo::ui {

// Members are built in the header's order, so wiring_ must stay declared first: page_hooks() and
// the other initialisers read it, and settings_ takes a reference to pages_.
QtDesktop::QtDesktop(Wiring wiring)
    : wiring_(std::move(wiring)),
      overlay_(page_hooks(), wiring_.config_dir, wiring_.schedule_save),
      settings_(page_hooks(), pages_),
      tray_({.flags = wiring_.tray_flags,
             .chosen = wiring_.tray_action,
             .clicked = [this] { wiring_.tray_action("tray-show"); }}) {
    pages_.add(overlay_.bridge());
}

WebWindow::Hooks QtDesktop::page_hooks() {
    WebWindow::Hooks hooks;
    hooks.run_command = wiring_.run_command;
    hooks.open_url = [this](const std::string& url) { return open_url(url); };
    return hooks;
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
    // A settings window opened later copies this application icon when it is created.
    QApplication::setWindowIcon(*icon);
    overlay_.set_icon(*icon);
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

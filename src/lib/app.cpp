/*
 * Sets up Qt, hands the desktop shell its callbacks, shows the overlay and tray, and then runs the
 * event loop, whose exit code becomes the result.
 */
#include "lib/app.hpp"

#include <QApplication>

#include "core/config_dir.hpp"
#include "lib/async_runtime.hpp"
#include "windows/page_server.hpp"
#include "windows/qt_desktop.hpp"

namespace parlo {
int run_app(int argc, char** argv) {
    windows::register_page_scheme();
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Without this, closing the last window would end the event loop, and the tray with it.
    QApplication::setQuitOnLastWindowClosed(false);
    windows::QtDesktop::Wiring wiring;
    wiring.run_command = [](const std::string& command, const std::string&, windows::ReplyFn reply) {
        if (command == "get_overlay_state") reply(true, R"({"status":"idle","message":"bridge works"})");
        else reply(false, "not yet");
    };
    wiring.tray_flags = [] { return windows::TrayFlags{}; };
    wiring.tray_action = [](const std::string&) {};
    wiring.config_dir = [] { return resolve_config_dir(); };
    wiring.schedule_save = [](std::chrono::milliseconds, std::function<void()>) {};
    windows::QtDesktop desktop(std::move(wiring));
    (void)desktop.show_overlay();
    (void)desktop.create_tray();
    desktop.refresh_tray_menu();
    return app.exec();
}
}  // namespace parlo

#include "app/app.hpp"

#include <QApplication>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/async_runtime.hpp"
#include "app/platform_setup.hpp"
#include "app/program.hpp"
#include "app/qt_messages.hpp"
#include "app/quit_signals.hpp"
#include "app/single_instance.hpp"
#include "base/config_dir.hpp"
#include "build_config.hpp"
#include "logging/log.hpp"
#include "ui/main_thread.hpp"

namespace parlo::app {
namespace {

// How long a later launch waits for the running instance to take its
// arguments; that instance may itself still be starting.
constexpr std::chrono::milliseconds handover_patience{20'000};

// A fatal error: a PANIC line in the log (when one is open) and on the
// standard error, then the process ends.
[[noreturn]] void fatal(const char* message) {
    logging::write_panic_line(message);
    std::fprintf(stderr, "%s\n", message);
    std::fflush(nullptr);
    std::_Exit(101);
}

// Before any thread and before QApplication exists: the allocator, Qt's
// messages into the log and the window system.
void prepare_process() {
    app::tune_memory();
    app::route_qt_messages();
    app::choose_window_system();
}

void name_application() {
    QApplication::setApplicationName(QStringLiteral("Parlo"));
    // Names the installed desktop entry, so desktops match the windows to it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(base::app_identifier));
    QApplication::setApplicationVersion(QString::fromLatin1(parlo::build::version));
    QApplication::setQuitOnLastWindowClosed(false);
}

int run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    prepare_process();
    std::optional<app::AsyncRuntime> runtime;
    try {
        runtime.emplace(app::start_async_runtime());
    } catch (const std::exception&) {
        fatal("could not start the async runtime");
    }
    base::ConfigDir config_dir = base::resolve_config_dir();

    QApplication app(argc, argv);
    name_application();

    // First of all, before any window: a later launch hands its
    // arguments to the running instance and ends.
    app::SingleInstance::Claim claim = app::SingleInstance::claim(arguments, handover_patience);
    switch (claim.role) {
        case app::SingleInstance::Role::Running: break;
        case app::SingleInstance::Role::HandedOver: return 0;
        case app::SingleInstance::Role::NoAnswer:
            std::fprintf(stderr, "Parlo is already running but did not answer.\n");
            return 1;
    }
    app::SingleInstance& instance = *claim.instance;

    // Never deleted: the runtime's threads and the chord thread use it until
    // the process ends, and it ends by _Exit below (or fatal()), so no
    // unwinding can pull it from under them.
    Program& program = *new Program(arguments, *runtime, std::move(config_dir));
    instance.on_second_instance([&program](const app::SingleInstance::Arguments&) { program.second_launch(); });
    // Asked to end by the system: the tray's Quit, once the loop runs.
    const base::Status watching_signals = app::watch_quit_signals(
        [&program] { ui::post_to_main_thread([&program] { program.quit(); }); });
    // The desktop session ending may not wait for the loop to finish.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&program] { program.flush_at_exit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&program] { program.flush_at_exit(); });
    program.start();
    if (!instance.problem().empty()) PARLO_WARN("parlo_lib", instance.problem());
    if (!watching_signals) PARLO_WARN("parlo_lib", "could not watch for the system's quit requests: " + watching_signals.error().chain());

    const int code = app.exec();
    // Background tasks end with the process: leave without running
    // destructors under their feet.
    program.flush_at_exit();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

int run_app(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        fatal("error while running Parlo");
    }
}

}  // namespace parlo::app

#include "app/app.hpp"

#include <QApplication>
#include <QSystemTrayIcon>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/async_runtime.hpp"
#include "app/launch_args.hpp"
#include "app/platform_setup.hpp"
#include "app/qt_messages.hpp"
#include "app/single_instance.hpp"
#include "app/startup.hpp"
#include "base/config_dir.hpp"
#include "build_config.hpp"
#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/presence/discord_presence.hpp"
#include "discord/presence/discord_watch.hpp"
#include "discord/session/task.hpp"
#include "logging/log.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "ui/main_thread.hpp"
#include "ui/page_server.hpp"
#include "ui/qt_desktop.hpp"
#include "ui/web_profile.hpp"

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

// The Qt argument list: the program's own arguments plus the web engine's
// switches, which every web view of the process shares.
struct QtArguments {
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    int count = 0;

    QtArguments(int argc, char** argv, bool privileged) {
        for (int i = 0; i < argc; ++i) storage.emplace_back(argv[i]);
        // Qt hands the arguments after --webEngineArgs to Chromium.
        std::string switches = std::string("--webEngineArgs ") + ui::chromium_switches;
        // Chromium's sandbox refuses to run as root; only then is it off.
        if (privileged) switches += " --no-sandbox";
        for (std::size_t start = 0; start < switches.size();) {
            const std::size_t end = std::min(switches.find(' ', start), switches.size());
            if (end > start) storage.push_back(switches.substr(start, end - start));
            start = end + 1;
        }
        for (std::string& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        count = static_cast<int>(storage.size());
    }
};

// An automatic show or a channel change, weighed on the main thread in the
// order they came (hides are posted there too).
void weigh_on_main_thread(commands::OverlayVisibility& visibility, std::optional<bool> channel_now) {
    ui::run_on_main_thread([&visibility, channel_now] {
        if (channel_now) visibility.channel_changed(*channel_now);
        else visibility.apply(commands::VisibilityCause::automatic_show);
    });
}

// What the RPC task may ask of the program: the shared state and the windows.
class AppSessionHost final : public discord::overlay::SessionHost {
public:
    AppSessionHost(commands::AppState& state, ui::QtDesktop& desktop, commands::OverlayVisibility& visibility)
        : state_(state), desktop_(desktop), visibility_(visibility) {}
    const base::ConfigDir& config_dir() const override { return state_.config_dir; }
    storage::Settings settings_snapshot() const override { return state_.settings_snapshot(); }
    base::Guarded<discord::overlay::OverlayState>& overlay() override { return state_.overlay; }
    base::Guarded<std::optional<discord::rpc::VolumeSender>>& volume_sender() override { return state_.volume_sender; }
    storage::JoinHistoryStore& join_history() override { return state_.join_history; }
    void show_overlay() override { weigh_on_main_thread(visibility_, std::nullopt); }
    void hide_overlay() override { desktop_.hide_overlay(); }
    void voice_channel_changed(bool in_channel) override { weigh_on_main_thread(visibility_, in_channel); }
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override {
        desktop_.broadcast(event, payload);
    }
    void broadcast_text(std::string_view event, std::string json_text) override {
        desktop_.broadcast_text(event, std::move(json_text));
    }
    void broadcast_overlay(discord::overlay::OverlayPublish publish) override {
        desktop_.broadcast_overlay(std::move(publish));
    }
    bool launched_at_login() const override { return app::launched_at_login(); }
    bool is_discord_running() const override { return discord::presence::is_discord_running(); }

private:
    commands::AppState& state_;
    ui::QtDesktop& desktop_;
    commands::OverlayVisibility& visibility_;
};

// What the Discord watcher reads and does.
class WatchPort final : public discord::presence::WatchPort {
public:
    WatchPort(commands::AppState& state, ui::QtDesktop& desktop, commands::OverlayVisibility& visibility)
        : state_(state), desktop_(desktop), visibility_(visibility) {}

    discord::presence::LinkStatus link_status() override {
        switch (state_.overlay.snapshot().status) {
            case discord::overlay::OverlayStatus::Connected: return discord::presence::LinkStatus::Connected;
            case discord::overlay::OverlayStatus::WaitingDiscord: return discord::presence::LinkStatus::WaitingDiscord;
            default: return discord::presence::LinkStatus::Other;
        }
    }
    bool discord_running() override { return discord::presence::is_discord_running(); }
    bool only_show_while_discord_running() override {
        return state_.settings_snapshot().only_show_while_discord_running;
    }
    bool launched_at_login() override { return app::launched_at_login(); }
    void show_overlay() override { weigh_on_main_thread(visibility_, std::nullopt); }
    void hide_overlay() override { desktop_.hide_overlay(); }
    void nudge_connect() override { app::nudge_connect(state_); }

private:
    commands::AppState& state_;
    ui::QtDesktop& desktop_;
    commands::OverlayVisibility& visibility_;
};

// Runs a task on the runtime's workers after a delay.
std::function<void(std::chrono::milliseconds, std::function<void()>)> run_later_on(boost::asio::io_context& runtime) {
    return [&runtime](std::chrono::milliseconds delay, std::function<void()> task) {
        auto timer = std::make_shared<boost::asio::steady_timer>(runtime, delay);
        timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
            if (!ec) task();
        });
    };
}

// Before QApplication exists: the arguments, Qt's messages into the log,
// the window system and the pages' scheme.
void prepare_process(int argc, char** argv) {
    app::store_process_arguments(std::vector<std::string>(argv, argv + argc));
    app::route_qt_messages();
    app::choose_window_system();
    ui::register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void name_application() {
    QApplication::setApplicationName(QStringLiteral("Parlo"));
    // Names the installed desktop entry, so desktops match the windows to it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(base::app_identifier));
    QApplication::setApplicationVersion(QString::fromLatin1(parlo::build::version));
    QApplication::setQuitOnLastWindowClosed(false);
}

// What the Qt desktop asks of the rest of the program. The command layer is
// made after the desktop it drives, hence the pointer.
ui::QtDesktop::Wiring desktop_wiring(commands::AppState& state, std::unique_ptr<commands::Commands>& command_layer,
                                          boost::asio::io_context& runtime) {
    ui::QtDesktop::Wiring wiring;
    wiring.run_command = [&command_layer](const std::string& command, const nlohmann::json& args,
                                          commands::Reply reply) { command_layer->call(command, args, std::move(reply)); };
    wiring.tray_flags = [&state] {
        const storage::Settings s = state.settings_snapshot();
        return ui::TrayFlags{s.pinned, s.click_through, s.alignment == storage::Alignment::Right,
                                  s.launch_at_startup, state.view_options.snapshot()};
    };
    wiring.tray_action = [&command_layer](const std::string& id) { command_layer->tray_action(id); };
    wiring.config_dir = [&state] { return state.config_dir; };
    wiring.schedule_save = run_later_on(runtime);
    wiring.toggle_click_through = [&command_layer] { command_layer->toggle_click_through(); };
    return wiring;
}

app::StartupHooks startup_hooks(commands::AppState& state, ui::QtDesktop& desktop, AppSessionHost& session_host,
                                commands::OverlayVisibility& visibility, boost::asio::io_context& runtime) {
    app::StartupHooks hooks;
    hooks.init_logging = [](const base::ConfigDir& dir) { logging::init_logging(dir); };
    hooks.load_join_history = [&state] { state.join_history.load(state.config_dir); };
    hooks.launched_at_login = [] { return app::launched_at_login(); };
    hooks.discord_running = [] { return discord::presence::is_discord_running(); };
    hooks.start_rpc_task = [&session_host, &runtime](discord::rpc::ControlReceiver receiver) {
        boost::asio::co_spawn(runtime, discord::session::run_rpc_task(session_host, std::move(receiver), {}),
                              boost::asio::detached);
    };
    hooks.tray_host_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    hooks.start_discord_watch = [&runtime, &state, &desktop, &visibility] {
        discord::presence::start_discord_watch(runtime, std::make_shared<WatchPort>(state, desktop, visibility));
    };
    return hooks;
}

int run(int argc, char** argv) {
    prepare_process(argc, argv);
    boost::asio::io_context* runtime = nullptr;
    try {
        runtime = &app::async_runtime();
    } catch (const std::exception&) {
        fatal("could not start the async runtime");
    }

    static commands::AppState state;
    state.config_dir = base::resolve_config_dir();

    QtArguments qt_args(argc, argv, app::running_privileged());
    QApplication app(qt_args.count, qt_args.pointers.data());
    name_application();

    // First of all, before any window or web engine: a later launch hands its
    // arguments to the running instance and ends.
    app::SingleInstance::Claim claim = app::SingleInstance::claim(app::process_arguments(), handover_patience);
    switch (claim.role) {
        case app::SingleInstance::Role::Running: break;
        case app::SingleInstance::Role::HandedOver: return 0;
        case app::SingleInstance::Role::NoAnswer:
            std::fprintf(stderr, "Parlo is already running but did not answer.\n");
            return 1;
    }
    app::SingleInstance& instance = *claim.instance;

    std::unique_ptr<commands::Commands> command_layer;
    ui::QtDesktop desktop(desktop_wiring(state, command_layer, *runtime));
    // History writes run on the runtime's workers, never on the RPC task's turn.
    state.join_history.connect(run_later_on(*runtime), [&desktop](const storage::JoinHistory& list) {
        desktop.broadcast("join-history-updated", storage::to_json(list));
    });
    commands::JoinHistoryAccess history_access{[] { return storage::to_json(state.join_history.entries()); },
                                               [] { state.join_history.clear_join_history(); }};
    command_layer = std::make_unique<commands::Commands>(
        state, desktop, [] { return discord::presence::is_discord_running(); }, std::move(history_access), *runtime);

    commands::OverlayVisibility& visibility = command_layer->visibility();
    instance.on_second_instance([&desktop, &visibility](const app::SingleInstance::Arguments&) {
        visibility.apply(commands::VisibilityCause::user_show);
        desktop.open_settings_window();
    });

    AppSessionHost session_host(state, desktop, visibility);
    app::setup_app(state, desktop, startup_hooks(state, desktop, session_host, visibility, *runtime));
    if (!instance.problem().empty()) PARLO_WARN("parlo_lib", instance.problem());

    const int code = app.exec();
    // The one write at exit: a join-history change still waiting for its
    // turn. Background tasks end with the process: leave without running
    // destructors under their feet.
    state.join_history.flush();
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

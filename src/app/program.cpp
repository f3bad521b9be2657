/*
 * Ties the shared state, the Qt desktop, the command layer and two background tasks together with
 * callbacks that all lead back to one Program. The RPC task and the Discord watcher reach it
 * through small adapter classes; their requests to show the overlay and the voice-channel changes
 * are posted to the main thread and weighed there, while hides and broadcasts go straight to the
 * desktop. In the other direction the desktop's callbacks read snapshots of the state or enter the
 * command layer. Construction does the wiring; the RPC task and the watcher begin only when
 * start() runs setup_app with the hooks built here.
 */
#include "app/program.hpp"

#include <QSystemTrayIcon>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <utility>

#include "app/launch_args.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/presence/discord_presence.hpp"
#include "discord/presence/discord_watch.hpp"
#include "discord/session/task.hpp"
#include "logging/log.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "storage/start_at_login.hpp"
#include "ui/main_thread.hpp"

namespace parlo::app {
namespace {

// Runs a task on the runtime's workers after a delay.
std::function<void(std::chrono::milliseconds, std::function<void()>)> run_later_on(boost::asio::io_context& runtime) {
    // The handler holds a shared pointer to its own timer: without it the timer would be destroyed
    // when this call returns, which cancels the wait, and the task would be skipped because of the
    // error code. Each call makes a new timer, so a later call neither replaces nor delays an
    // earlier one.
    return [&runtime](std::chrono::milliseconds delay, std::function<void()> task) {
        auto timer = std::make_shared<boost::asio::steady_timer>(runtime, delay);
        timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
            if (!ec) task();
        });
    };
}

}  // namespace

// What the RPC task may ask of the program: the shared state and the windows.
class Program::RpcHost final : public discord::overlay::SessionHost {
public:
    explicit RpcHost(Program& program) : program_(program) {}
    const base::ConfigDir& config_dir() const override { return program_.state_.config_dir; }
    storage::Settings settings_snapshot() const override { return program_.state_.settings_snapshot(); }
    base::Guarded<discord::overlay::OverlayState>& overlay() override { return program_.state_.overlay; }
    base::Guarded<std::optional<discord::rpc::VolumeSender>>& volume_sender() override {
        return program_.state_.volume_sender;
    }
    storage::JoinHistoryStore& join_history() override { return program_.state_.join_history; }
    // No value means an automatic show: it is a request that the visibility rules may turn down,
    // not an order to the window.
    void show_overlay() override { program_.weigh_on_main_thread(std::nullopt); }
    void hide_overlay() override { program_.desktop_.hide_overlay(); }
    // The bool arrives as a filled optional, so leaving a channel (false) stays distinct from the
    // empty optional of an automatic show.
    void voice_channel_changed(bool in_channel) override { program_.weigh_on_main_thread(in_channel); }
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override {
        program_.desktop_.broadcast(event, payload);
    }
    // The windows read the overlay state itself; its text is not needed.
    void broadcast_text(std::string_view event, std::string) override {
        // Only this event name leads to anything; text sent under another name is dropped here.
        if (event == "overlay-state") program_.desktop_.overlay_state_changed();
    }
    void broadcast_overlay(discord::overlay::OverlayPublish) override { program_.desktop_.overlay_state_changed(); }
    bool launched_at_login() const override { return program_.launched_at_login_; }
    bool is_discord_running() const override { return program_.discord_running(); }

private:
    Program& program_;
};

// What the Discord watcher reads and does.
class Program::Watch final : public discord::presence::WatchPort {
public:
    explicit Watch(Program& program) : program_(program) {}

    discord::presence::LinkStatus link_status() override {
        // Works on a snapshot, so the overlay state is not held while the watcher acts on the
        // answer. A status other than the two named becomes Other.
        switch (program_.state_.overlay.snapshot().status) {
            case discord::overlay::OverlayStatus::Connected: return discord::presence::LinkStatus::Connected;
            case discord::overlay::OverlayStatus::WaitingDiscord: return discord::presence::LinkStatus::WaitingDiscord;
            default: return discord::presence::LinkStatus::Other;
        }
    }
    bool discord_running() override { return program_.discord_running(); }
    bool only_show_while_discord_running() override {
        return program_.state_.settings_snapshot().only_show_while_discord_running;
    }
    bool launched_at_login() override { return program_.launched_at_login_; }
    void show_overlay() override { program_.weigh_on_main_thread(std::nullopt); }
    void hide_overlay() override { program_.desktop_.hide_overlay(); }
    // The app:: is needed: inside this class the plain name finds this member, which takes no
    // argument, and hides the free function.
    void nudge_connect() override { app::nudge_connect(program_.state_); }

private:
    Program& program_;
};

// Members are initialised in the order the header declares them, and that order matters: commands_
// takes state_ and desktop_, so both must come before it. The two adapters only store the
// reference to this object, which is why they can be made before the constructor has finished.
Program::Program(const std::vector<std::string>& arguments, AsyncRuntime runtime, base::ConfigDir config_dir)
    : runtime_(runtime.workers),
      rpc_runtime_(runtime.rpc_task),
      launched_at_login_(app::launched_at_login(arguments)),
      state_(std::move(config_dir)),
      desktop_(desktop_wiring()),
      commands_(state_, desktop_, [this] { return discord_running(); }, join_history_access(), runtime_),
      rpc_host_(std::make_unique<RpcHost>(*this)),
      watch_(std::make_shared<Watch>(*this)) {
    // History writes run on the runtime's workers, never on the RPC task's turn.
    state_.join_history.connect(run_later_on(runtime_), [this](const storage::JoinHistory& list) {
        desktop_.broadcast("join-history-updated", storage::to_json(list));
    });
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// RpcHost, which is defined only in this file.
Program::~Program() = default;

void Program::start() { setup_app(state_, desktop_, startup_hooks()); }

// Uses the visibility rules directly, without posting, so it must be called on the main thread.
// The cause is user_show, unlike the automatic_show that the background tasks lead to.
void Program::second_launch() {
    commands_.visibility().apply(commands::VisibilityCause::user_show);
    desktop_.open_settings_window();
}

void Program::quit() { commands_.tray_action("tray-quit"); }

void Program::flush_at_exit() {
    state_.join_history.flush();
    desktop_.flush_placement();
}

bool Program::discord_running() const { return discord::presence::is_discord_running(); }

// Can be called from any thread that may post: the optional is copied into the posted task, and
// the visibility object is touched only there. The raw `this` relies on the program outliving
// whatever is still queued.
void Program::weigh_on_main_thread(std::optional<bool> channel_now) {
    ui::post_to_main_thread([this, channel_now] {
        commands::OverlayVisibility& visibility = commands_.visibility();
        // Tests whether there is a value, not what it is: an optional holding false calls
        // channel_changed(false), and only an empty one becomes an automatic show.
        if (channel_now) visibility.channel_changed(*channel_now);
        else visibility.apply(commands::VisibilityCause::automatic_show);
    });
}

// What the Qt desktop asks of the rest of the program. Its callbacks come
// from the event loop, so the command layer, built after the desktop it
// drives, exists by the time any of them runs.
ui::QtDesktop::Wiring Program::desktop_wiring() {
    ui::QtDesktop::Wiring wiring;
    wiring.run_command = [this](const commands::CommandEntry& command, const nlohmann::json& args,
                                commands::Reply reply) { commands_.call(command, args, std::move(reply)); };
    wiring.sources.settings = [this] { return storage::settings_view(state_.config_dir, state_.settings_snapshot()); };
    wiring.sources.view_options = [this] { return state_.view_options.snapshot(); };
    wiring.sources.join_history = [this] { return state_.join_history.entries(); };
    wiring.overlay_state = [this] { return state_.overlay.snapshot(); };
    wiring.tray_flags = [this] {
        // One snapshot feeds all the settings flags, so the tray menu cannot mix values from
        // before and after a change; the view options are a snapshot of their own.
        const storage::Settings s = state_.settings_snapshot();
        return ui::TrayFlags{s.pinned, s.click_through, s.alignment == storage::Alignment::Right,
                             s.launch_at_startup, state_.view_options.snapshot()};
    };
    wiring.tray_action = [this](const std::string& id) { commands_.tray_action(id); };
    wiring.config_dir = [this] { return state_.config_dir; };
    // The desktop's delayed saves therefore run on a worker thread, not on the main thread.
    wiring.schedule_save = run_later_on(runtime_);
    wiring.toggle_click_through = [this] { commands_.toggle_click_through(); };
    return wiring;
}

commands::JoinHistoryAccess Program::join_history_access() {
    return {[this] { return storage::to_json(state_.join_history.entries()); },
            [this]() -> base::Result<nlohmann::ordered_json> {
                // On success this holds the list as it stands after clearing, which goes back as
                // JSON; on failure the store's error is passed on unchanged.
                auto left = state_.join_history.clear_join_history();
                if (!left) return base::fail(std::move(left.error()));
                return storage::to_json(*left);
            }};
}

StartupHooks Program::startup_hooks() {
    StartupHooks hooks;
    hooks.init_logging = [](const base::ConfigDir& dir) { logging::init_logging(dir); };
    hooks.load_join_history = [this] { state_.join_history.load(state_.config_dir); };
    hooks.launched_at_login = [this] { return launched_at_login_; };
    hooks.discord_running = [this] { return discord_running(); };
    // Runs on the io_context with a single thread, apart from the workers. The coroutine keeps
    // using *rpc_host_ after this call has returned, so the host must live as long as the task;
    // being detached, the task hands its result to nobody.
    hooks.start_rpc_task = [this](discord::rpc::ControlReceiver receiver) {
        boost::asio::co_spawn(rpc_runtime_, discord::session::run_rpc_task(*rpc_host_, std::move(receiver), {}),
                              boost::asio::detached);
    };
    hooks.tray_host_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    hooks.start_at_login_by_default = [] { return storage::start_at_login_by_default(); };
    hooks.start_discord_watch = [this] { discord::presence::start_discord_watch(runtime_, watch_); };
    return hooks;
}

}  // namespace parlo::app

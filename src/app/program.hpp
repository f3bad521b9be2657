#pragma once
// The running program: the one owner of the shared state, the Qt desktop, the
// command layer and the hosts through which the RPC task and the Discord
// watcher reach them. Everything is wired here, once: each part gets what it
// asks of the others from this object (the Discord probe, the start at
// login, the overlay's automatic shows).
//
// Built on the main thread after QApplication exists and the single-instance
// claim is won; it must outlive every task it starts (the runtime's threads,
// the chord thread), so the program never destroys it: the process ends by
// _Exit.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/async_runtime.hpp"
#include "app/startup.hpp"
#include "base/config_dir.hpp"
#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "ui/qt_desktop.hpp"

namespace parlo::app {

class Program {
public:
    // `arguments`: the process's own, for "--autostart"; `config_dir`: the
    // configuration folder, resolved before anything else.
    Program(const std::vector<std::string>& arguments, AsyncRuntime runtime, base::ConfigDir config_dir);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start-up routine (setup_app): main thread, once, before the event
    // loop runs.
    void start();
    // A later launch handed its arguments over: the user's Show, and the
    // settings window.
    void second_launch();
    // The tray's Quit: the RPC task told to disconnect, the event loop ended.
    void quit();
    // The one write at exit: a join-history change or an overlay placement
    // still waiting for its turn.
    void flush_at_exit();

private:
    class RpcHost;
    class Watch;

    // The one Discord probe every part uses (walks sockets, then processes).
    bool discord_running() const;
    // An automatic show (none) or a change of the user's voice channel (in
    // one now or not), weighed on the main thread in the order they came.
    void weigh_on_main_thread(std::optional<bool> channel_now);

    ui::QtDesktop::Wiring desktop_wiring();
    commands::JoinHistoryAccess join_history_access();
    StartupHooks startup_hooks();

    boost::asio::io_context& runtime_;  // the workers
    boost::asio::io_context& rpc_runtime_;
    const bool launched_at_login_;
    commands::AppState state_;
    ui::QtDesktop desktop_;
    commands::Commands commands_;
    std::unique_ptr<RpcHost> rpc_host_;
    std::shared_ptr<Watch> watch_;
};

}  // namespace parlo::app

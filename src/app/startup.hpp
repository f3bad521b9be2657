#pragma once
// The start-up routine: runs once on the main thread after the windows are
// built and before the event loop starts, in a fixed order (later steps rely
// on earlier ones). Nothing in it aborts the start: failures are logged or
// ignored.
#include <cstdint>
#include <functional>

#include "commands/app_state.hpp"
#include "discord/rpc/control.hpp"
#include "ui/startup_desktop.hpp"

namespace parlo::app {

struct StartupHooks {
    std::function<void(const base::ConfigDir&)> init_logging;
    // Loads the join history into the shared state.
    std::function<void()> load_join_history;
    std::function<bool()> launched_at_login;
    std::function<bool()> discord_running;
    // Starts the RPC task on the runtime with the receiving end of its channel.
    std::function<void(discord::rpc::ControlReceiver)> start_rpc_task;
    std::function<void()> start_discord_watch;
    // Whether a tray host shows the tray icon now; unset counts as yes.
    std::function<bool()> tray_host_available;
    // Whether starting at login is on before the user chose (an installed
    // program); unset counts as yes.
    std::function<bool()> start_at_login_by_default;
};

void setup_app(commands::AppState& state, ui::StartupDesktop& desktop, const StartupHooks& hooks);

// Asks the RPC task to connect when the user wants a connection, has
// credentials and a stored token (so no approval prompt can follow); a
// failed send is ignored.
void nudge_connect(commands::AppState& state);

}  // namespace parlo::app

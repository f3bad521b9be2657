#pragma once
// The start-up routine: runs once on the main thread after the windows are
// built and before the event loop starts, in a fixed order (later steps rely
// on earlier ones). Nothing in it aborts the start: failures are logged or
// ignored.
#include <cstdint>
#include <functional>

#include "discord/control.hpp"
#include "lib/app_state.hpp"
#include "lib/desktop.hpp"

namespace parlo::lib {

// The desktop side as the start-up routine drives it.
class StartupDesktop : public Desktop {
public:
    virtual bool overlay_exists() = 0;
    // Always on top, no decorations, no shadow.
    virtual void prepare_overlay_flags() = 0;
    // Applies "overlay-window.json" when its placement is on a monitor, with
    // the size the layout starts with.
    virtual void restore_geometry(const settings_store::ViewOptions& layout) = 0;
    // Takes the window's current placement as the one already saved.
    virtual void remember_current_geometry() = 0;
    // The overlay's native window handle; 0 when it cannot be had.
    virtual std::uintptr_t overlay_native_handle() = 0;
    // The topmost keeper and the click chord; each logs its own warning.
    virtual void start_topmost_keeper() = 0;
    virtual void start_click_chord(std::uintptr_t native_window) = 0;
    virtual Status create_tray() = 0;
    // Decodes the embedded icon and sets it on the overlay and the tray.
    virtual void apply_app_icon() = 0;
};

struct StartupHooks {
    std::function<void(const ConfigDir&)> init_logging;
    // Loads the join history into the shared state.
    std::function<void()> load_join_history;
    std::function<bool()> launched_at_login;
    std::function<bool()> discord_running;
    // Starts the RPC task on the runtime with the receiving end of its channel.
    std::function<void(discord::ControlReceiver)> start_rpc_task;
    std::function<void()> start_discord_watch;
};

void setup_app(AppState& state, StartupDesktop& desktop, const StartupHooks& hooks);

}  // namespace parlo::lib

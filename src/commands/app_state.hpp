#pragma once
// The one shared state of the program, reachable from every command handler,
// task and thread; the program (app/program.hpp) owns it. Each member has its
// own lock, held only for short sections.
//
// No lock order: no code holds two of these locks at once. The status rule
// (discord/overlay/status.cpp) takes its copy of the settings before it locks
// the overlay state; what runs under the overlay lock (the broadcasts, the
// voice-channel change, showing and hiding the window) only posts work and
// takes none of the others; a join is weighed against the settings before
// the join-history lock is taken. Keep it so: a section that needs two of
// them copies one, lets it go, then takes the other.
//
// Header-only and free of Qt. The commands work on it; the RPC task reaches
// its parts only through the program's `discord::overlay::SessionHost`.
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "base/config_dir.hpp"
#include "base/guarded.hpp"
#include "discord/overlay/overlay_state.hpp"
#include "discord/rpc/control.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"

namespace parlo::commands {

struct AppState {
    AppState() = default;
    explicit AppState(base::ConfigDir dir) : config_dir(std::move(dir)) {}

    // The configuration folder, resolved once at start before any task runs
    // and only read afterwards.
    base::ConfigDir config_dir = std::unexpected(base::Error("app config dir"));

    base::Guarded<storage::Settings> settings;
    // The overlay's layout (view-options.json).
    base::Guarded<storage::ViewOptions> view_options;
    // The join history list with its own lock; `load` it at start-up.
    storage::JoinHistoryStore join_history;
    // Set at start-up; dropping the last sender ends the RPC task.
    base::Guarded<std::optional<discord::rpc::ControlSender>> control_sender;
    // Set by the RPC task while a session is signed in, none otherwise.
    // Hold the lock only to copy or send, never while waiting for the reply.
    base::Guarded<std::optional<discord::rpc::VolumeSender>> volume_sender;
    // The overlay state; starts idle with no message, channel, users or me_id.
    base::Guarded<discord::overlay::OverlayState> overlay;
    // The user wants the program connected (read by the Discord watcher).
    std::atomic<bool> connect_requested{false};

    // A copy of the settings taken under their lock.
    storage::Settings settings_snapshot() const { return settings.snapshot(); }
};

}  // namespace parlo::commands

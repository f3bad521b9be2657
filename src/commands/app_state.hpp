#pragma once
// The one shared state of the program, reachable from every command handler,
// task and thread. Each member has its own lock, held only for short sections.
//
// Lock order: `overlay` before `settings` (the RPC task reads the settings
// while it holds the overlay lock to decide whether to show the overlay).
// The settings and join-history locks are never held together.
//
// Header-only and free of Qt. The commands work on it; the RPC task reaches
// its parts only through the program's `discord::SessionHost`.
#include <atomic>
#include <optional>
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
    // The configuration folder, resolved once at start before any task runs
    // and only read afterwards.
    base::ConfigDir config_dir = std::unexpected(base::Error("app config dir"));

    base::Guarded<storage::Settings> settings;
    // The overlay's layout (view-options.json); its own lock, never held
    // together with another.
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

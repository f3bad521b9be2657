#pragma once
// What the RPC task and its sessions ask of the rest of the program: the
// configuration folder, the settings, the overlay state, the volume sender
// slot and the join history they write, the windows they show or hide, the
// notice that the overlay state changed, and broadcasts to every window. The program implements it over its shared
// state and its windows; tests use a recording fake.
//
// Threads: every call comes from the async runtime's threads, often while the
// caller holds the overlay-state lock. An implementation must therefore never
// wait for the main thread (post the window work to it and return) and must
// not take the overlay-state lock itself.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/config_dir.hpp"
#include "base/guarded.hpp"
#include "discord/overlay/overlay_state.hpp"
#include "discord/rpc/control.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"

namespace parlo::discord::overlay {

class SessionHost {
public:
    virtual ~SessionHost() = default;

    // The configuration folder, resolved once at start.
    virtual const base::ConfigDir& config_dir() const = 0;
    // A copy of the settings taken under their lock.
    virtual storage::Settings settings_snapshot() const = 0;
    // The overlay state the pages show.
    virtual base::Guarded<OverlayState>& overlay() = 0;
    // The volume sender of the signed-in session, none otherwise. Hold the
    // lock only to copy or send, never while waiting for the reply.
    virtual base::Guarded<std::optional<discord::rpc::VolumeSender>>& volume_sender() = 0;
    // The join history, with its own lock.
    virtual storage::JoinHistoryStore& join_history() = 0;

    // Shows the overlay window (posted to the main thread; failures ignored).
    virtual void show_overlay() = 0;
    // Hides the overlay window (posted to the main thread).
    virtual void hide_overlay() = 0;
    // The user's voice channel in the overlay state changed: joined, left,
    // switched, or gone with the connection. `in_channel`: the user is in one
    // now. Called under the overlay-state lock, in the order of the changes.
    virtual void voice_channel_changed(bool in_channel) = 0;

    // Sends `event` with `payload` to every open window ("join-history-updated",
    // ...); a failed broadcast is ignored.
    virtual void broadcast(std::string_view event, const nlohmann::ordered_json& payload) = 0;

    // The overlay state behind `overlay()` changed. A notice without the
    // state: the windows read it themselves on their own thread, once for
    // however many notices come meanwhile. Called once the overlay-state
    // lock is released, so an implementation may read the state at once.
    virtual void overlay_changed() = 0;

    // The program was started with "--autostart".
    virtual bool launched_at_login() const = 0;
    // A Discord desktop client runs on this machine.
    virtual bool is_discord_running() const = 0;
};

}  // namespace parlo::discord::overlay

#include "discord/overlay/status.hpp"

#include "discord/overlay/session_host.hpp"

namespace parlo::discord::overlay {

void set_status(SessionHost& host, OverlayStatus status, std::optional<std::string> message) {
    // The window rule's facts first: looking for Discord walks /proc and
    // connects to sockets, which must not hold up readers of the overlay state.
    bool show = false;
    bool hide = false;
    if (status == OverlayStatus::Authorizing || status == OverlayStatus::Connected) {
        show = host.settings_snapshot().only_show_while_discord_running || host.launched_at_login();
    } else if (status == OverlayStatus::WaitingDiscord) {
        hide = host.settings_snapshot().only_show_while_discord_running && !host.is_discord_running();
    }

    // Under the lock, so that statuses reach the pages and the window in order.
    auto state = host.overlay().lock();
    state->status = status;
    state->message = std::move(message);
    const bool left_channel = state->channel.has_value();
    if (status == OverlayStatus::Idle || status == OverlayStatus::WaitingDiscord || status == OverlayStatus::Error) {
        state->users.clear();
        state->channel.reset();
    }
    host.broadcast_text("overlay-state", to_json_text(*state));
    if (left_channel && !state->channel) host.voice_channel_changed(false);
    if (show) host.show_overlay();
    if (hide) host.hide_overlay();
}

void clear_roster(SessionHost& host) {
    std::string published;
    {
        auto state = host.overlay().lock();
        if (state->channel) host.voice_channel_changed(false);
        state->users.clear();
        state->channel.reset();
        state->me_id.reset();
        published = to_json_text(*state);
    }
    host.broadcast_text("overlay-state", std::move(published));
}

}  // namespace parlo::discord::overlay

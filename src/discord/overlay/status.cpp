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

    {
        auto state = host.overlay().lock();
        state->status = status;
        state->message = std::move(message);
        const bool left_channel = state->channel.has_value();
        if (status == OverlayStatus::Idle || status == OverlayStatus::WaitingDiscord || status == OverlayStatus::Error) {
            state->users.clear();
            state->channel.reset();
        }
        if (left_channel && !state->channel) host.voice_channel_changed(false);
    }
    // The windows hear of the state before the rule shows or hides them.
    host.overlay_changed();
    if (show) host.show_overlay();
    if (hide) host.hide_overlay();
}

void clear_roster(SessionHost& host) {
    {
        auto state = host.overlay().lock();
        if (state->channel) host.voice_channel_changed(false);
        state->users.clear();
        state->channel.reset();
        state->me_id.reset();
    }
    host.overlay_changed();
}

}  // namespace parlo::discord::overlay

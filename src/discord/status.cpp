#include "discord/status.hpp"

#include "lib/app_state.hpp"
#include "lib/shell_port.hpp"

namespace parlo::discord {

void set_status(AppState& app, ShellPort& shell, OverlayStatus status, std::optional<std::string> message) {
    // The window rule's facts first: looking for Discord walks /proc and
    // connects to sockets, which must not hold up readers of the overlay state.
    bool show = false;
    bool hide = false;
    if (status == OverlayStatus::Authorizing || status == OverlayStatus::Connected) {
        show = app.settings_snapshot().only_show_while_discord_running || shell.launched_at_login();
    } else if (status == OverlayStatus::WaitingDiscord) {
        hide = app.settings_snapshot().only_show_while_discord_running && !shell.is_discord_running();
    }

    // Under the lock, so that statuses reach the pages and the window in order.
    auto state = app.overlay.lock();
    state->status = status;
    state->message = std::move(message);
    if (status == OverlayStatus::Idle || status == OverlayStatus::WaitingDiscord || status == OverlayStatus::Error) {
        state->users.clear();
        state->channel.reset();
    }
    shell.broadcast_text("overlay-state", to_json_text(*state));
    if (show) shell.show_overlay();
    if (hide) shell.hide_overlay();
}

void clear_roster(AppState& app, ShellPort& shell) {
    std::string published;
    {
        auto state = app.overlay.lock();
        state->users.clear();
        state->channel.reset();
        state->me_id.reset();
        published = to_json_text(*state);
    }
    shell.broadcast_text("overlay-state", std::move(published));
}

}  // namespace parlo::discord

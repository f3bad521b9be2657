#pragma once
// The connection status shown on the overlay, and the window rule that goes
// with it. Both write the overlay state of the session's host and announce it.
#include <optional>
#include <string>

#include "discord/overlay/overlay_state.hpp"
#include "discord/overlay/session_host.hpp"

namespace parlo::discord::overlay {

// Stores status and message (none clears it); idle, waiting-discord and error
// also empty the member list and the channel (the user's ID stays). Then
// applies the window rule: authorizing and
// connected show the overlay when it only shows while Discord runs or the
// program started at login; waiting-discord hides it when it only shows while
// Discord runs and Discord does not. Emptying a channel reports the change
// to the host. The rule's facts (settings, whether
// Discord runs) are gathered before the overlay lock is taken; the state is
// stored under it, and the notice of the change and the rule follow it.
void set_status(SessionHost& host, OverlayStatus status, std::optional<std::string> message);

// Empties the member list, the channel (reporting the change when there was
// one) and the user's ID, keeps status and message, and announces the change.
void clear_roster(SessionHost& host);

}  // namespace parlo::discord::overlay

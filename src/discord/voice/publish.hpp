#pragma once
// Publishing the tracked channel as the overlay state, keeping the display
// order between publishes so that a speaking change copies one member into
// the state instead of sorting and copying the whole list.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "discord/overlay/overlay_state.hpp"
#include "discord/overlay/session_host.hpp"

namespace parlo::discord::voice {

struct VoiceTracking;

// What the last publish stored: the display order (sorted again once members
// come, go or change) and each member's place in it. Between two sortings
// only the members listed in `changed` are copied, so a speaking event in a
// channel of thousands costs one member, not all.
struct PublishedMembers {
    std::vector<const discord::overlay::OverlayUser*> order;  // into VoiceTracking::members
    bool order_stale = true;
    std::unordered_map<const discord::overlay::OverlayUser*, std::size_t> place;  // index in `order`
    std::vector<const discord::overlay::OverlayUser*> changed;                    // changed in place since the last publish
};

// The members in display order: by lower-cased display name, byte by byte.
std::vector<const discord::overlay::OverlayUser*> display_order(
    const std::unordered_map<std::string, discord::overlay::OverlayUser>& members);

// Writes members, channel and me_id into the overlay state and tells the
// host it changed; a channel other than the one there before is reported to
// the host. While connected the message becomes `message` (none clears it);
// in any other status the old message stays unless one is given. Never
// changes the status.
void publish_overlay(discord::overlay::SessionHost& host, VoiceTracking& voice,
                     std::optional<std::string> message);

}  // namespace parlo::discord::voice

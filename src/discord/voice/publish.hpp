#pragma once
// Publishing the tracked channel as the overlay state, with a cache of what
// the last publish wrote so that a speaking change writes one member again
// instead of the whole list.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "discord/overlay/overlay_state.hpp"
#include "discord/overlay/session_host.hpp"

namespace parlo::discord::voice {

struct VoiceTracking;

// What the last publish wrote: the display order (sorted again once members
// come, go or change) and each member's JSON text as written. Between two
// sortings only the members listed in `changed` are looked at, so a speaking
// event in a channel of thousands costs one member, not all.
struct PublishedMembers {
    std::vector<const discord::overlay::OverlayUser*> order;  // into VoiceTracking::members
    bool order_stale = true;
    std::unordered_map<const discord::overlay::OverlayUser*, std::size_t> place;  // index in `order`
    std::vector<const discord::overlay::OverlayUser*> changed;                    // changed in place since the last publish
    std::vector<discord::overlay::OverlayUser> written;
    std::vector<std::string> texts;  // empty = not written yet
};

// The members in display order: by lower-cased display name, byte by byte.
std::vector<const discord::overlay::OverlayUser*> display_order(
    const std::unordered_map<std::string, discord::overlay::OverlayUser>& members);

// Writes members, channel and me_id into the overlay state and broadcasts it;
// a channel other than the one there before is reported to the host.
// While connected the message becomes `message` (none clears it); in any
// other status the old message stays unless one is given. Never changes the status.
void publish_overlay(discord::overlay::SessionHost& host, VoiceTracking& voice,
                     std::optional<std::string> message);

}  // namespace parlo::discord::voice

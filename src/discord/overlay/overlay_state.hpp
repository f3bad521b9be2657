#pragma once
// The overlay state: what the overlay draws. It lives with the session's host, is
// written by the RPC task (status) and the voice tracking (members, channel),
// and read by the windows; its JSON form is what `get_overlay_state` answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace parlo::discord::overlay {

enum class OverlayStatus { Idle, Connecting, WaitingDiscord, Authorizing, Connected, Error };

// "idle", "connecting", "waiting-discord", "authorizing", "connected", "error".
std::string_view status_text(OverlayStatus status);

struct OverlayChannel {
    std::string id;
    std::string name;
    friend bool operator==(const OverlayChannel&, const OverlayChannel&) = default;
};

struct OverlayUser {
    std::string id;
    std::string username;
    std::string display_name;
    std::optional<std::string> avatar;
    std::string discriminator;
    bool speaking = false;
    bool self_muted = false;
    bool self_deafened = false;
    bool server_muted = false;
    bool server_deafened = false;
    bool bot = false;
    double volume = 100.0;  // Discord's unit: 100 is the normal level
    friend bool operator==(const OverlayUser&, const OverlayUser&) = default;
};

struct OverlayState {
    OverlayStatus status = OverlayStatus::Idle;
    std::optional<std::string> message;
    std::optional<OverlayChannel> channel;
    std::vector<OverlayUser> users;
    std::optional<std::string> me_id;
    friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

// Whether `next` is another channel than `current` (by ID; none counts as one).
inline bool other_channel(const std::optional<OverlayChannel>& current, const std::optional<OverlayChannel>& next) {
    if (current.has_value() != next.has_value()) return true;
    return current.has_value() && current->id != next->id;
}

// Members in record order; a volume that is not finite is written as null.
nlohmann::ordered_json to_json(const OverlayUser& user);
nlohmann::ordered_json to_json(const OverlayChannel& channel);
nlohmann::ordered_json to_json(const OverlayState& state);

}  // namespace parlo::discord::overlay

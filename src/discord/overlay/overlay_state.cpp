/*
 * Turns the overlay state into JSON for its readers. The overload for the whole state calls those
 * for the channel and for each user, and takes the status word from status_text. ordered_json
 * keeps keys in the order they are assigned, so moving an assignment changes the output text.
 * Nothing here takes a lock: a caller that shares the state must hold its lock or pass a copy.
 */
#include "discord/overlay/overlay_state.hpp"

#include <cmath>

namespace parlo::discord::overlay {

std::string_view status_text(OverlayStatus status) {
    switch (status) {
        case OverlayStatus::Idle: return "idle";
        case OverlayStatus::Connecting: return "connecting";
        case OverlayStatus::WaitingDiscord: return "waiting-discord";
        case OverlayStatus::Authorizing: return "authorizing";
        case OverlayStatus::Connected: return "connected";
        case OverlayStatus::Error: return "error";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about a status left out above.
    return "idle";
}

nlohmann::ordered_json to_json(const OverlayUser& user) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = user.id;
    out["username"] = user.username;
    out["display_name"] = user.display_name;
    // An absent avatar keeps its key, with null as the value.
    out["avatar"] = user.avatar ? nlohmann::ordered_json(*user.avatar) : nlohmann::ordered_json(nullptr);
    out["discriminator"] = user.discriminator;
    out["speaking"] = user.speaking;
    out["self_muted"] = user.self_muted;
    out["self_deafened"] = user.self_deafened;
    out["server_muted"] = user.server_muted;
    out["server_deafened"] = user.server_deafened;
    out["bot"] = user.bot;
    // JSON has no NaN or infinity.
    out["volume"] = std::isfinite(user.volume) ? nlohmann::ordered_json(user.volume) : nlohmann::ordered_json(nullptr);
    return out;
}

nlohmann::ordered_json to_json(const OverlayChannel& channel) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = channel.id;
    out["name"] = channel.name;
    return out;
}

nlohmann::ordered_json to_json(const OverlayState& state) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = std::string(status_text(state.status));
    out["message"] = state.message ? nlohmann::ordered_json(*state.message) : nlohmann::ordered_json(nullptr);
    out["channel"] = state.channel ? to_json(*state.channel) : nlohmann::ordered_json(nullptr);
    // Starting from array() makes an empty member list come out as [] and not null.
    nlohmann::ordered_json users = nlohmann::ordered_json::array();
    for (const auto& u : state.users) users.push_back(to_json(u));
    out["users"] = std::move(users);
    out["me_id"] = state.me_id ? nlohmann::ordered_json(*state.me_id) : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace parlo::discord::overlay

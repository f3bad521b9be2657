#pragma once
// The overlay state: what the overlay page draws. It lives with the session's host, is
// written by the RPC task (status) and the voice tracking (members, channel),
// and travels to the pages as the payload of `overlay-state`.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// The compact JSON text of to_json(state).dump(), written directly: the
// overlay state is sent whole on every speaking change.
std::string to_json_text(const OverlayState& state);
// The same text with the members' objects already written, one per entry of
// state.users and in that order, so unchanged members are not written again.
std::string to_json_text(const OverlayState& state, std::span<const std::string> user_texts);
// Appends the compact JSON text of to_json(user).dump() to `out`.
void append_json_text(std::string& out, const OverlayUser& user);

// What changed from one published state to the next while every member kept
// its place: the state's own fields (`head.users` stays empty) and the
// members written again, by place, places ascending.
struct OverlayChange {
    OverlayState head;
    std::vector<std::pair<std::size_t, std::string>> users;  // place, member's JSON text
};

// The change as the pages get it: the state's text with "users" holding
// [place, member] pairs instead of every member.
std::string to_json_text(const OverlayChange& change);

// `later` (the change that follows `into`) folded into `into`: its fields
// win, and so do its members at the places both name.
void fold(OverlayChange& into, OverlayChange later);

// One published overlay state: its whole text and, when the members kept
// their places since the state published just before it, what changed.
struct OverlayPublish {
    std::string text;
    std::optional<OverlayChange> change;
};

}  // namespace parlo::discord::overlay

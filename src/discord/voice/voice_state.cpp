/*
 * Turns the JSON of Discord voice states and events into overlay users, user ids and names for
 * notices. Lookups go through small helpers that give none or false for a missing member or one of
 * the wrong type, so a gap in the data ends in a default. Only a missing user id makes parsing
 * give up.
 */
#include "discord/voice/voice_state.hpp"

#include <utility>

#include "base/utf8.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;

std::optional<std::string> non_empty_string_member(const json& object, std::string_view key) {
    auto s = string_member(object, key);
    if (s && s->empty()) return std::nullopt;
    return s;
}

// Only a JSON true counts: 1 or "true" reads as false, and get is reached for booleans only, so it
// cannot throw on another type.
bool is_true(const json& object, std::string_view key) {
    const json* v = storage::json_member(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

}  // namespace

std::optional<std::string> string_member(const json& object, std::string_view key) {
    const std::string* s = storage::json_string_member(object, key);
    return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<discord::overlay::OverlayUser> parse_voice_state(const json& state) {
    const json* user_ptr = storage::json_member(state, "user");
    // Stands in for a missing "user"; it holds no "id", so the function then returns none.
    static const json no_user = json::object();
    const json& user = user_ptr != nullptr ? *user_ptr : no_user;
    auto id = string_member(user, "id");
    if (!id) return std::nullopt;

    discord::overlay::OverlayUser out;
    out.id = std::move(*id);
    out.username = string_member(user, "username").value_or("Unknown");
    // An empty name counts as absent here: nick "" with global_name "Ann" gives "Ann".
    if (auto nick = non_empty_string_member(state, "nick")) {
        out.display_name = std::move(*nick);
    } else if (auto global = non_empty_string_member(user, "global_name")) {
        out.display_name = std::move(*global);
    } else {
        out.display_name = out.username;
    }
    out.avatar = non_empty_string_member(user, "avatar");
    out.discriminator = string_member(user, "discriminator").value_or("0");
    const json* inner = storage::json_member(state, "voice_state");
    // Without an object under "voice_state", the four mute and deafen flags are read from `state`
    // itself.
    const json& flags = inner != nullptr && inner->is_object() ? *inner : state;
    out.self_muted = is_true(flags, "self_mute");
    out.self_deafened = is_true(flags, "self_deaf");
    out.server_muted = is_true(flags, "mute");
    out.server_deafened = is_true(flags, "deaf");
    out.bot = is_true(user, "bot");
    const json* volume = storage::json_member(state, "volume");
    out.volume = volume != nullptr && volume->is_number() ? volume->get<double>() : 100.0;
    return out;
}

std::optional<std::string> event_user_id(const json& data) {
    if (const json* user = storage::json_member(data, "user"))
        if (auto id = string_member(*user, "id")) return id;
    return string_member(data, "user_id");
}

// Trimming serves the test only: " Ann " is returned with its blanks, while a name of blanks alone
// gives the username.
std::string notice_name(const discord::overlay::OverlayUser& m) {
    return base::trim_unicode_whitespace(m.display_name).empty() ? m.username : m.display_name;
}

}  // namespace parlo::discord::voice

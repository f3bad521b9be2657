/*
 * Turns the JSON of Discord's voice states and voice events into overlay members and user ids. A
 * member stands or falls with its id: parse_voice_state gives none without one, while every other
 * field has a fallback. Both readers take ids through discord_id, so malformed ones are logged in
 * one place.
 */
#include "discord/voice/voice_state.hpp"

#include <utility>

#include "base/utf8.hpp"
#include "discord/rpc/object_fields.hpp"
#include "logging/log.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;

// An empty name counts as absent, so parse_voice_state moves on: nick "" with global_name "Ann"
// shows "Ann".
std::optional<std::string> non_empty_name_member(const json& object, std::string_view key) {
    auto s = discord::rpc::name_member(object, key);
    if (s && s->empty()) return std::nullopt;
    return s;
}

// The type check comes first because get<bool>() throws on other types; 1 or "true" reads as
// false.
bool is_true(const json& object, std::string_view key) {
    const json* v = storage::json_member(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

}  // namespace

std::optional<std::string> string_member(const json& object, std::string_view key) {
    const std::string* s = storage::json_string_member(object, key);
    return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::string> discord_id(const json& object, std::string_view key, std::string_view what) {
    auto field = discord::rpc::id_member(object, key);
    if (field.kind == discord::rpc::IdField::Kind::not_a_snowflake)
        PARLO_WARN("parlo_lib::discord", std::string(what) + " was ignored: its \"" + std::string(key) +
                                             "\" is not a Discord id");
    // An absent id also ends here, but without a warning.
    if (field.kind != discord::rpc::IdField::Kind::snowflake) return std::nullopt;
    return std::move(field.id);
}

std::optional<discord::overlay::OverlayUser> parse_voice_state(const json& state) {
    const json* user_ptr = storage::json_member(state, "user");
    static const json no_user = json::object();
    const json& user = user_ptr != nullptr ? *user_ptr : no_user;
    auto id = discord_id(user, "id", "a voice state");
    if (!id) return std::nullopt;

    discord::overlay::OverlayUser out;
    out.id = std::move(*id);
    out.username = discord::rpc::name_member(user, "username").value_or("Unknown");
    if (auto nick = non_empty_name_member(state, "nick")) {
        out.display_name = std::move(*nick);
    } else if (auto global = non_empty_name_member(user, "global_name")) {
        out.display_name = std::move(*global);
    } else {
        out.display_name = out.username;
    }
    out.avatar = string_member(user, "avatar");
    if (out.avatar && out.avatar->empty()) out.avatar.reset();
    out.discriminator = string_member(user, "discriminator").value_or("0");
    const json* inner = storage::json_member(state, "voice_state");
    // The flags all come from one object, never mixed: once "voice_state" is an object, a "mute"
    // beside it is ignored.
    const json& flags = inner != nullptr && inner->is_object() ? *inner : state;
    out.self_muted = is_true(flags, "self_mute");
    out.self_deafened = is_true(flags, "self_deaf");
    out.server_muted = is_true(flags, "mute");
    out.server_deafened = is_true(flags, "deaf");
    out.bot = is_true(user, "bot");
    const json* volume = storage::json_member(state, "volume");
    // A missing or non-numeric volume counts as 100; a number is kept as sent, fractions included.
    out.volume = volume != nullptr && volume->is_number() ? volume->get<double>() : 100.0;
    return out;
}

std::optional<std::string> event_user_id(const json& data) {
    // Any string in "user"."id" settles the choice: if it is malformed the result is none, even
    // when "user_id" is good.
    if (const json* user = storage::json_member(data, "user"); user != nullptr && storage::json_string_member(*user, "id"))
        return discord_id(*user, "id", "an event");
    return discord_id(data, "user_id", "an event");
}

std::string notice_name(const discord::overlay::OverlayUser& m) {
    // Trimming serves only the test; a name such as " Ann " is returned with its blanks.
    return base::trim_unicode_whitespace(m.display_name).empty() ? m.username : m.display_name;
}

}  // namespace parlo::discord::voice

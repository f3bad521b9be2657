#pragma once
// Reading Discord's voice state objects and voice events: the member they
// describe, the user an event is about, and the name a notice shows.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "discord/overlay/overlay_state.hpp"

namespace parlo::discord::voice {

// A member from one of Discord's voice state objects; none without a
// snowflake in "user"."id". Names are cut to their bound.
std::optional<discord::overlay::OverlayUser> parse_voice_state(const nlohmann::json& state);
// "user"."id" when it is a string, else "user_id"; none unless it is a snowflake.
std::optional<std::string> event_user_id(const nlohmann::json& data);
// The member's display name unless it is empty or only white space, else the username.
std::string notice_name(const discord::overlay::OverlayUser& member);

// The member `key` of `object` when it is a string.
std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key);
// The member `key` of `object` when it is a snowflake. A string that is none
// is logged as `what` (say, "a voice state") being ignored, without its bytes.
std::optional<std::string> discord_id(const nlohmann::json& object, std::string_view key, std::string_view what);

}  // namespace parlo::discord::voice

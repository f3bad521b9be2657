#pragma once
// The SET_USER_VOICE_SETTINGS command that carries one member's volume
// change to Discord.
#include <string>

#include <nlohmann/json.hpp>

#include "discord/rpc/control.hpp"

namespace parlo::discord::voice {

// The command for `request` under `nonce`. Discord takes the volume as a
// whole number from 0 to 200: the request's is rounded to the nearest one
// within that range (null when it is not a finite number).
nlohmann::json volume_command(const discord::rpc::VolumeRequest& request, const std::string& nonce);

}  // namespace parlo::discord::voice

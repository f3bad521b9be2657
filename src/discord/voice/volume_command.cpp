/*
 * Builds the JSON command that sets one user's volume, matched to its reply by the nonce.
 */
#include "discord/voice/volume_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace parlo::discord::voice {

nlohmann::json volume_command(const discord::rpc::VolumeRequest& request, const std::string& nonce) {
    nlohmann::json args{{"user_id", request.user_id}};
    // Clamping precedes rounding: 250.7 becomes 200, 99.5 becomes 100. Infinity gives null, not
    // 200.
    args["volume"] = std::isfinite(request.volume)
                         ? nlohmann::json(static_cast<std::int64_t>(std::lround(std::clamp(request.volume, 0.0, 200.0))))
                         : nlohmann::json(nullptr);
    return nlohmann::json{{"cmd", "SET_USER_VOICE_SETTINGS"}, {"args", std::move(args)}, {"nonce", nonce}};
}

}  // namespace parlo::discord::voice

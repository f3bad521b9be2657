// set_user_volume: the one command that waits for Discord. Its checks run at
// once; the wait for the answer runs on the async runtime without any lock.
#include <cmath>

#include "commands/commands.hpp"

namespace parlo::commands {

void Commands::set_user_volume(const nlohmann::json& args, Reply reply) {
    const std::string user_id = args.at("userId").get<std::string>();
    if (!is_discord_user_id(user_id)) return reply(false, "That isn't a Discord user.");
    const double volume = args.at("volume").get<double>();
    if (!std::isfinite(volume)) return reply(false, "Volume must be a number.");
    // No session hands out a volume channel yet.
    reply(false, "Not connected to Discord.");
}

}  // namespace parlo::commands

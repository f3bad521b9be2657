#include "commands/credential_bounds.hpp"

#include "commands/commands.hpp"

#include <algorithm>

namespace parlo::commands {

std::optional<std::string> credentials_refusal(std::string_view client_id, std::string_view client_secret) {
    if (!client_id.empty() && !is_discord_user_id(client_id))
        return "The Client ID must be the Application ID from the Discord Developer Portal: up to 20 digits.";
    // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
    const auto chars = std::ranges::count_if(client_secret, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (static_cast<std::size_t>(chars) > max_client_secret_chars)
        return "The Client Secret is too long: it may have at most " + std::to_string(max_client_secret_chars) +
               " characters.";
    return std::nullopt;
}

}  // namespace parlo::commands

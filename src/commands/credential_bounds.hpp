#pragma once
// What save_credentials takes: a Client ID is a Discord application ID (a
// snowflake), a Client Secret at most a few hundred characters. Values are
// refused where they enter, so nothing is stored that the settings file
// could not hold.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace parlo::commands {

// Discord's secrets have 32 characters; this leaves room for any other form.
inline constexpr std::size_t max_client_secret_chars = 256;

// Why these credentials are refused (one sentence for the window), or none.
// `client_id` comes trimmed; empty means the built-in application, and an
// empty secret keeps the stored one.
std::optional<std::string> credentials_refusal(std::string_view client_id, std::string_view client_secret);

}  // namespace parlo::commands

#pragma once
// Whether a Discord desktop client is running: first its IPC endpoints, then
// the process list by executable name. Blocks for a few milliseconds at most.
#include <span>
#include <string_view>

namespace parlo::discord::presence {

bool is_discord_running();

// True when `name` equals one of `names` after turning ASCII A-Z into
// lower case (nothing else is folded; no substring matches).
bool executable_name_matches(std::string_view name, std::span<const std::string_view> names);

}  // namespace parlo::discord::presence

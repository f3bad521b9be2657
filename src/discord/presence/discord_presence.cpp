/*
 * Compares a program's name with a list of names, ignoring ASCII case; an empty list never
 * matches.
 */
#include "discord/presence/discord_presence.hpp"
#include "base/ascii.hpp"

namespace parlo::discord::presence {

bool executable_name_matches(std::string_view name, std::span<const std::string_view> names) {
    for (std::string_view candidate : names)
        if (base::ascii_iequals(name, candidate)) return true;
    return false;
}

}  // namespace parlo::discord::presence

#include "discord/presence/discord_presence.hpp"

namespace parlo::discord_watch {

bool executable_name_matches(std::string_view name, std::span<const std::string_view> names) {
    for (std::string_view candidate : names) {
        if (candidate.size() != name.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < name.size() && equal; ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            equal = c == candidate[i];
        }
        if (equal) return true;
    }
    return false;
}

}  // namespace parlo::discord_watch

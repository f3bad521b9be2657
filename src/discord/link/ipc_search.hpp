#pragma once
// Which names the IPC search tries, in which order, and how the search is named in the
// "no Discord IPC pipe found (...)" text.
#include <string>
#include <vector>

namespace parlo::discord::link {

inline constexpr int ipc_index_count = 10;  // discord-ipc-0 to discord-ipc-9

// Every name the search tries, in its order: for each index, every folder
// (each ending in a separator) in the order given.
std::vector<std::string> ipc_endpoint_names(const std::vector<std::string>& folders);

// "<folder>discord-ipc-0 through -9" for one folder. When the other folders
// are sub-folders of the first they are folded into a brace pattern:
// "/run/user/1000/{,app/com.discordapp.Discord/,snap.discord/}discord-ipc-0 through -9";
// otherwise each folder's pattern is listed, separated by ", ".
std::string ipc_search_pattern(const std::vector<std::string>& folders);

}  // namespace parlo::discord::link

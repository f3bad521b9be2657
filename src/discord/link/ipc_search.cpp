/*
 * Joins folders and indexes into the names to try, and sums the same names up in one text for
 * messages; neither function touches the file system.
 */
#include "discord/link/ipc_search.hpp"

namespace parlo::discord::link {

std::vector<std::string> ipc_endpoint_names(const std::vector<std::string>& folders) {
    std::vector<std::string> names;
    names.reserve(folders.size() * ipc_index_count);
    for (int index = 0; index < ipc_index_count; ++index)
        for (const std::string& folder : folders) names.push_back(folder + "discord-ipc-" + std::to_string(index));
    return names;
}

std::string ipc_search_pattern(const std::vector<std::string>& folders) {
    const std::string tail = "discord-ipc-0 through -" + std::to_string(ipc_index_count - 1);
    if (folders.empty()) return tail;
    if (folders.size() == 1) return folders.front() + tail;
    const std::string& base = folders.front();
    // Nothing stands before the first comma, and that empty choice is the first folder itself.
    std::string braces = "{";
    bool nested = true;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        // One folder that is equal to the first or lies outside it gives up the whole fold:
        // "/tmp/" and "/run/" end up as two full patterns.
        if (folders[i].size() <= base.size() || folders[i].compare(0, base.size(), base) != 0) {
            nested = false;
            break;
        }
        braces += "," + folders[i].substr(base.size());
    }
    if (nested) return base + braces + "}" + tail;
    std::string out;
    for (const std::string& folder : folders) {
        if (!out.empty()) out += ", ";
        out += folder + tail;
    }
    return out;
}

}  // namespace parlo::discord::link

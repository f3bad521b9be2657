#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_set>

#include "discord/link/ipc_search.hpp"
#include "discord/link/transport.hpp"
#include "discord/presence/discord_presence.hpp"
#include "discord/presence/linux/presence_probes.hpp"

namespace parlo::discord::presence {
namespace linux_presence {
namespace fs = std::filesystem;

std::vector<fs::path> ipc_socket_folders() {
    // The folders the IPC link itself connects in.
    std::vector<fs::path> folders;
    for (const std::string& folder : discord::link::ConnectOptions::default_ipc_folders()) folders.emplace_back(folder);
    return folders;
}

namespace {

// The paths of the Unix sockets that listen, from the kernel's table (one
// line per socket: "Num RefCount Protocol Flags Type St Inode Path", the
// flag __SO_ACCEPTCON set on a listening one).
std::unordered_set<std::string> listening_socket_paths(const fs::path& proc_net_unix) {
    constexpr unsigned long accepts_connections = 0x10000;
    std::unordered_set<std::string> paths;
    std::ifstream table(proc_net_unix);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode;
        if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode)) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & accepts_connections) == 0) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (!path.empty() && path.front() == '/') paths.insert(std::move(path));
    }
    return paths;
}

}  // namespace

bool ipc_socket_listening(const std::vector<fs::path>& folders, const fs::path& proc_net_unix) {
    std::vector<std::string> folder_names;
    for (const fs::path& folder : folders) folder_names.push_back((folder / "").string());
    const uid_t me = ::geteuid();
    std::optional<std::unordered_set<std::string>> listening;  // read once, and only when a socket file is there
    for (const std::string& path : discord::link::ipc_endpoint_names(folder_names)) {
        struct stat file {};
        // A link is followed, as the IPC link follows it; one to nothing is not a socket.
        if (::stat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode) || file.st_uid != me) continue;
        if (!listening) listening = listening_socket_paths(proc_net_unix);
        if (listening->contains(path)) return true;
        // The kernel names a socket by the path it was made at.
        std::error_code ec;
        const fs::path real = fs::canonical(path, ec);
        if (!ec && listening->contains(real.string())) return true;
    }
    return false;
}

namespace {
std::string executable_of(const fs::path& process) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink(process / "exe", ec);
    if (!ec) return exe.filename().string();
    // Processes whose executable link is not readable still show their
    // command line; its first word is the program.
    std::ifstream cmdline(process / "cmdline", std::ios::binary);
    // Arguments in cmdline end with NUL, so reading up to the first one gives the program alone.
    // If the process has exited meanwhile, the name stays empty and matches nothing.
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    return fs::path(argv0).filename().string();
}
}  // namespace

bool discord_process_listed(const fs::path& proc_root) {
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the loop without throwing.
    for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Process folders are named by number: "1234" is looked at, "self" is not.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (executable_name_matches(executable_of(it->path()), executable_names)) return true;
    }
    return false;
}

}  // namespace linux_presence

bool is_discord_running() {
    return linux_presence::ipc_socket_listening(linux_presence::ipc_socket_folders()) ||
           linux_presence::discord_process_listed("/proc");
}

}  // namespace parlo::discord::presence

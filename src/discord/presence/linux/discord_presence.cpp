/*
 * Detects a Discord client on Linux with two probes. The first tries to connect to the IPC sockets
 * in the folders the link uses; the second, run only when no socket answers, goes through the
 * process folders under /proc and compares program names. Errors count as not found.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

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

bool ipc_socket_answers(const std::vector<fs::path>& folders) {
    std::vector<std::string> folder_names;
    // Appending an empty component adds a trailing separator: "/tmp" becomes "/tmp/".
    for (const fs::path& folder : folders) folder_names.push_back((folder / "").string());
    for (const std::string& path : discord::link::ipc_endpoint_names(folder_names)) {
        sockaddr_un addr{};
        // The terminating NUL must fit too. sun_path has 108 bytes on Linux, so a path of 107
        // bytes is tried and one of 108 is skipped.
        if (path.size() >= sizeof(addr.sun_path)) continue;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // Non-blocking, so that a listener with a full backlog cannot hold up the probe.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
        // Saved at once, since close may overwrite errno.
        const int err = errno;
        ::close(fd);
        // EAGAIN: the socket exists and listens but its backlog is full.
        if (rc == 0 || err == EAGAIN || err == EINPROGRESS) return true;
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
    return linux_presence::ipc_socket_answers(linux_presence::ipc_socket_folders()) ||
           linux_presence::discord_process_listed("/proc");
}

}  // namespace parlo::discord::presence

#pragma once
// The two Linux presence probes, with their roots as parameters so tests can
// point them at a temporary folder.
#include <filesystem>
#include <string_view>
#include <vector>

namespace parlo::discord::presence::linux_presence {

inline constexpr std::string_view executable_names[] = {"discord", "discordcanary", "discordptb",
                                                        "discorddevelopment"};

// True when one of the "discord-ipc-0".."discord-ipc-9" entries in these
// folders is a socket file of this user's on which a socket listens (as the
// kernel's table `proc_net_unix` lists it). Nothing connects: the Discord
// client would take each probe for a client that broke off.
bool ipc_socket_listening(const std::vector<std::filesystem::path>& folders,
                          const std::filesystem::path& proc_net_unix = "/proc/net/unix");

// True when a process under `proc_root` (normally /proc) runs an executable
// named like a Discord client.
bool discord_process_listed(const std::filesystem::path& proc_root);

// The folders the Discord client's sockets live in, in the IPC link's search order.
std::vector<std::filesystem::path> ipc_socket_folders();

}  // namespace parlo::discord::presence::linux_presence

// Who holds a loopback connection's other end, on Linux: the kernel lists
// every TCP socket of this network namespace with its owner in
// /proc/net/tcp (IPv4) and /proc/net/tcp6.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "discord/link/loopback_peer.hpp"

namespace parlo::discord::link {
namespace {

namespace ip = boost::asio::ip;

// An endpoint as the kernel writes it there: the address as 32-bit words in
// the machine's byte order, each "%08X", then ":" and the port as "%04X".
std::string kernel_form(const ip::tcp::endpoint& endpoint) {
    std::string out;
    char word[9];
    auto put = [&](const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; i += 4) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes + i, 4);
            std::snprintf(word, sizeof word, "%08X", v);
            out += word;
        }
    };
    if (endpoint.address().is_v4()) {
        const auto bytes = endpoint.address().to_v4().to_bytes();
        put(bytes.data(), bytes.size());
    } else {
        const auto bytes = endpoint.address().to_v6().to_bytes();
        put(bytes.data(), bytes.size());
    }
    char port[6];
    std::snprintf(port, sizeof port, "%04X", static_cast<unsigned>(endpoint.port()));
    return out + ":" + port;
}

// The owner of the socket in `table` whose ends are `from` and `to`.
std::optional<unsigned long> owner_in(const char* table, const std::string& from, const std::string& to) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (local == from && remote == to) return uid;
    }
    return std::nullopt;
}

ip::tcp::endpoint as_v6(const ip::tcp::endpoint& e) {
    if (e.address().is_v6()) return e;
    return {ip::make_address_v6(ip::v4_mapped, e.address().to_v4()), e.port()};
}

}  // namespace

base::Status check_loopback_peer(const ip::tcp::endpoint& local, const ip::tcp::endpoint& remote) {
    // The peer's own socket: its local end is our remote end, and back. A
    // server on both stacks lists an IPv4 connection in the IPv6 table.
    std::optional<unsigned long> uid;
    if (remote.address().is_v4()) uid = owner_in("/proc/net/tcp", kernel_form(remote), kernel_form(local));
    if (!uid) uid = owner_in("/proc/net/tcp6", kernel_form(as_v6(remote)), kernel_form(as_v6(local)));
    if (!uid) return base::fail("could not check who holds the port: its socket is not listed");
    if (*uid != ::geteuid()) return base::fail("the port is held by another user (uid " + std::to_string(*uid) + ")");
    return {};
}

}  // namespace parlo::discord::link

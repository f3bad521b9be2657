// Who holds a loopback connection's other end, on Windows: the TCP table with
// owning process IDs names the process, whose user is then compared.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "discord/link/loopback_peer.hpp"
#include "discord/link/windows/same_user.hpp"

namespace parlo::discord::link {

base::Status check_loopback_peer(const boost::asio::ip::tcp::endpoint& local, const boost::asio::ip::tcp::endpoint& remote) {
    if (!remote.address().is_v4()) return base::fail("could not check who holds the port: only IPv4 is looked up");
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    DWORD rc = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls: ask again with the new size.
    for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        rc = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                 TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (rc != NO_ERROR) return base::fail("could not check who holds the port (error " + std::to_string(rc) + ")");
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    // The table holds addresses and ports in network byte order.
    const DWORD their_address = htonl(remote.address().to_v4().to_uint());
    const DWORD our_address = htonl(local.address().to_v4().to_uint());
    const DWORD their_port = htons(remote.port());
    const DWORD our_port = htons(local.port());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (row.dwLocalAddr != their_address || row.dwRemoteAddr != our_address) continue;
        if ((row.dwLocalPort & 0xFFFF) != their_port || (row.dwRemotePort & 0xFFFF) != our_port) continue;
        base::Status same = check_same_user_process(row.dwOwningPid);
        if (!same) return fail(std::move(same.error()).context("the port is not usable"));
        return {};
    }
    return base::fail("could not check who holds the port: its connection is not listed");
}

}  // namespace parlo::discord::link

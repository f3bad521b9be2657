// A peer that stops reading cannot hold a write for ever: on either link a
// message that cannot go out within the write limit fails the send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "discord/link/websocket_link.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

using parlo::testing::IpcPeer;
using parlo::testing::Loop;
using parlo::testing::TempFolder;

// More than the socket buffers of both ends hold.
const json big_message{{"cmd", "X"}, {"args", {{"pad", std::string(32u << 20, 'x')}}}};

TEST(WriteDeadline, AnIpcPeerThatStopsReadingFailsTheSend) {
    TempFolder dir;
    Loop loop;
    IpcPeer peer(dir.folder() + "discord-ipc-0");
    auto link = loop.run(connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
    ASSERT_TRUE(link) << link.error().chain();
    peer.accept();
    auto sent = loop.run(send_message(*link, big_message));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().chain(),
              "sending Discord IPC frame: Discord stopped reading the IPC pipe (nothing more went out in 5 s)");
}

TEST(WriteDeadline, AWebSocketPeerThatStopsReadingFailsTheSend) {
    namespace websocket = boost::beast::websocket;
    using tcp = boost::asio::ip::tcp;
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    std::optional<websocket::stream<tcp::socket>> server;
    std::thread upgrade([&] {
        server.emplace(acceptor.accept());
        server->accept();  // and then never a read
    });
    Loop loop;
    ConnectOptions options;
    options.ipc_folders = {};
    options.ws_first_port = acceptor.local_endpoint().port();
    options.ws_port_count = 1;
    auto link = loop.run(connect_websocket("123", options));
    upgrade.join();
    ASSERT_TRUE(link) << link.error().chain();
    auto sent = loop.run(send_message(*link, big_message));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().chain(), "sending Discord WebSocket message: Discord stopped reading the RPC WebSocket "
                                    "(nothing more went out in 5 s)");
    auto after = loop.run(read_message(*link));
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().plain(), "Discord closed the WebSocket connection");
}

}  // namespace
}  // namespace parlo::discord::link

// Thousands of frames in random pieces while the reader gives up its waits at
// random moments, on two threads: every frame must arrive once, in order.
// Giving up happens both ways a caller can do it: through the read's own
// deadline, and by racing the read in a parallel group against a timer that
// cancels it. A lost or doubled frame shows as a gap or a repeat in "seq".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/discord_sim.hpp"
#include "transport/abandoning_reader.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

namespace asio = boost::asio;
using parlo::testing::IpcPeer;
using parlo::testing::Loop;
using parlo::testing::TempFolder;
using parlo::testing::expect_each_once_in_order;
using parlo::testing::read_with_abandoning;
using parlo::testing::Tally;
using parlo::testing::seq_message;

TEST(AbandonedReads, IpcFramesInRandomPiecesWithPingsArriveOnceInOrder) {
    constexpr int count = 5000;
    TempFolder dir;
    IpcPeer peer(dir.folder() + "discord-ipc-0");
    Loop loop(2);
    auto connected = loop.run(connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
    ASSERT_TRUE(connected) << connected.error().chain();
    peer.accept();
    (void)peer.read_frame();

    std::mt19937 rng(std::random_device{}());
    const unsigned seed = rng();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string stream;
    std::vector<std::size_t> frame_ends;  // where message i ends in the stream
    int pings = 0;
    for (int i = 0; i < count; ++i) {
        stream += encode_frame(discord::link::IpcOpcode::frame, seq_message(i, rng() % 400).dump());
        frame_ends.push_back(stream.size());
        if (i % 97 == 0) stream += encode_frame(discord::link::IpcOpcode::ping, std::to_string(pings++));
    }
    std::atomic<int> received{0};

    // The PONGs come back while the writer is still busy: drain them beside it.
    std::vector<std::string> pongs;
    std::thread pong_reader([&] {
        for (int i = 0; i < pings; ++i) {
            discord::link::Frame f = peer.read_frame();
            if (f.opcode == static_cast<std::uint32_t>(discord::link::IpcOpcode::pong)) pongs.push_back(f.payload);
        }
    });
    std::thread writer([&, seed] {
        std::mt19937 wrng(seed);
        for (std::size_t at = 0; at < stream.size();) {
            std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + wrng() % (wrng() % 16 == 0 ? 70000 : 600));
            ssize_t w = ::write(peer.socket().native_handle(), stream.data() + at, n);
            if (w <= 0) return;
            at += static_cast<std::size_t>(w);
            // Now and then let the reader catch up and find the pipe empty, so
            // its waits run out (with a partial frame buffered or none),
            // whatever the speed of either side.
            if (wrng() % 4 == 0) {
                const auto whole = std::upper_bound(frame_ends.begin(), frame_ends.end(), at) - frame_ends.begin();
                for (int spins = 0; received < whole && spins < 20000; ++spins)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                std::this_thread::sleep_for(std::chrono::microseconds(100 + wrng() % 500));
            }
        }
    });

    Tally tally = loop.run(read_with_abandoning(*connected, count, seed, &received));
    writer.join();
    pong_reader.join();
    expect_each_once_in_order(tally, count);
    ASSERT_EQ(static_cast<int>(pongs.size()), pings);
    for (int i = 0; i < pings; ++i) EXPECT_EQ(pongs[i], std::to_string(i));
}

TEST(AbandonedReads, WebSocketMessagesFromTheSimulatorArriveOnceInOrder) {
    constexpr int count = 3000;
    parlo::testing::DiscordSimOptions options;
    options.ipc = false;
    options.ws_ports = {"0"};
    parlo::testing::DiscordSim sim(options);
    Loop loop(2);
    discord::link::ConnectOptions o;
    o.ipc_folders = {};
    o.ws_first_port = static_cast<std::uint16_t>(sim.ws_port());
    o.ws_port_count = 1;
    auto connected = loop.run(connect_websocket("123", o));
    ASSERT_TRUE(connected) << connected.error().chain();
    auto ready = loop.run(next_message(*connected));
    ASSERT_TRUE(ready && ready->is_message());

    sim.post({{"cmd", "stream"}, {"count", count}, {"pad", 300}, {"chunk_min", 1}, {"chunk_max", 3000},
              {"gap_ms", json::array({0, 3})}});
    Tally tally = loop.run(read_with_abandoning(*connected, count, std::random_device{}()));
    expect_each_once_in_order(tally, count);
}

}  // namespace
}  // namespace parlo::discord::link

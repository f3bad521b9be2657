// The IPC link over a real Windows named pipe against an in-test
// CreateNamedPipeW peer: handshake, PING/PONG, CLOSE, a closed pipe, missing
// and busy pipes, deadlines on a silent pipe, and reads given up at random.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/atomic_file.hpp"
#include "discord/fakes.hpp"
#include "discord/link/ipc_link.hpp"
#include "discord/session/session.hpp"
#include "storage/settings_store.hpp"
#include "support/loop_and_log.hpp"
#include "transport/abandoning_reader.hpp"
#include "windows/pipe_peer.hpp"

namespace parlo::discord::link {
namespace {

using namespace std::chrono_literals;
using parlo::testing::fresh_pipe_prefix;
using parlo::testing::Loop;
using parlo::testing::PipePeer;

// Runs the client side of the link on a Loop while a blocking PipePeer plays the server on the
// test thread or a helper thread. The usual order is peer, connect_ipc, accept, then reading the
// handshake frame: the pipe must exist before the client opens it, and accept takes
// ERROR_PIPE_CONNECTED as success when the client came first. A fresh prefix ties both sides
// together, since pipes_only hands it to the search as its folder. Outcomes are mostly compared as
// text through render, and where a hang is the failure looked for, finished_within uses the peer
// to free the read.
ConnectOptions pipes_only(const std::string& prefix) {
    ConnectOptions o;
    o.ipc_folders = {prefix};
    o.ws_port_count = 0;
    return o;
}

// Turns every outcome into one string, so a failed comparison prints what came instead. The
// "error: " prefix keeps a failure apart from a message.
std::string render(const base::Result<Received>& r) {
    if (!r) return "error: " + r.error().chain();
    switch (r->kind) {
        case Received::Kind::message: return r->value.dump();
        case Received::Kind::nothing: return "nothing";
        case Received::Kind::timed_out: return "timed out";
    }
    return "?";
}

// Waits for a started read at most `limit`; a read still hanging then is
// freed by `unblock` so the test fails instead of hanging.
template <class T>
bool finished_within(std::future<T>& f, std::chrono::seconds limit, auto unblock) {
    if (f.wait_for(limit) == std::future_status::ready) return true;
    // The wait after unblocking has no limit, so unblock must really end the work. It is waited
    // for because the coroutine still uses the caller's transport and loop. The future stays
    // valid, but the result is false even if the work then succeeds.
    unblock();
    f.wait();
    return false;
}

const std::string a = R"({"a":1})";
const std::string b = R"({"b":2})";

class PipeLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_unique<PipePeer>(name());
        // Nobody reads the peer's end yet: the handshake frame waits in the pipe's 65536-byte
        // buffer until read_frame below.
        auto connected = loop.run(connect_ipc("123", pipes_only(prefix)));
        ASSERT_TRUE(connected) << connected.error().chain();
        transport.emplace(std::move(*connected));
        peer->accept();
        Frame hello = peer->read_frame();
        EXPECT_EQ(hello.opcode, 0u);
        EXPECT_EQ(hello.payload, R"({"client_id":"123","v":1})");
    }
    std::string read(Deadline deadline = no_deadline) { return render(loop.run(read_message(*transport, deadline))); }
    std::string name() const { return prefix + "discord-ipc-0"; }

    // Members are destroyed in reverse order, so the transport goes before the peer and before the
    // loop it was connected on.
    std::string prefix = fresh_pipe_prefix();
    Loop loop;
    std::unique_ptr<PipePeer> peer;
    std::optional<Transport> transport;
};

TEST_F(PipeLinkTest, PingIsAnsweredFramesGoOutExactlyAndCloseEndsTheLink) {
    EXPECT_EQ(describe(*transport), "Discord IPC (" + name() + ")");
    peer->write_frame(IpcOpcode::ping, R"({"ping":"P"})");
    peer->write_frame(IpcOpcode::frame, a);
    // This one read has to take the PING, answer it and go on to the frame behind it; the PONG is
    // then already on its way to the peer.
    EXPECT_EQ(read(), a);
    Frame pong = peer->read_frame();
    EXPECT_EQ(pong.opcode, 4u);
    EXPECT_EQ(pong.payload, R"({"ping":"P"})");

    ASSERT_TRUE(loop.run(send_message(*transport, json{{"nonce", "n"}, {"cmd", "X"}})));
    Frame sent = peer->read_frame();
    EXPECT_EQ(sent.opcode, 1u);
    // The keys come out sorted, so "cmd" precedes "nonce" although it was given second.
    EXPECT_EQ(sent.payload, R"({"cmd":"X","nonce":"n"})");

    peer->write_frame(IpcOpcode::close, R"({"code":4000,"message":"Invalid Client ID"})");
    EXPECT_EQ(read(), "error: Invalid Client ID. Check the value in Settings.: Discord closed the IPC connection "
                      "(close code 4000: Invalid Client ID)");
}

TEST_F(PipeLinkTest, AClosedPipeStillDeliversWhatWasWrittenThenEnds) {
    // Both frames go out in one write, so the first read may pick up bytes of the second and must
    // keep them for the next call.
    peer->write(encode_frame(IpcOpcode::frame, a) + encode_frame(IpcOpcode::frame, b));
    peer->close();
    EXPECT_EQ(read(), a);
    EXPECT_EQ(read(), b);
    EXPECT_EQ(read(), "error: reading Discord IPC frame from " + name() + ": Discord closed the IPC pipe (" + name() +
                          ")");
}

TEST_F(PipeLinkTest, DeadlinesFireOnASilentPipeAndKeepPartialFrames) {
    auto reading = loop.start(read_message(*transport, Clock::now() + 300ms));
    ASSERT_TRUE(finished_within(reading, 10s, [&] { peer->write_frame(IpcOpcode::frame, b); }))
        << "the read ignored its deadline until the peer wrote";
    EXPECT_EQ(render(*reading.get()), "timed out");

    const std::string bytes = encode_frame(IpcOpcode::frame, a);
    // The frame is 15 bytes, an 8-byte header and 7 of payload, so 5 bytes stop inside the header.
    // The read that times out must keep them: otherwise the next one would take the remaining 10
    // bytes for the start of a frame.
    peer->write(bytes.substr(0, 5));
    EXPECT_EQ(read(Clock::now() + 50ms), "timed out");
    peer->write(bytes.substr(5));
    EXPECT_EQ(read(Clock::now() + 10s), a);
}

TEST(PipeLink, AMessagePipeFrameLargerThanOneReadArrivesWhole) {
    const std::string prefix = fresh_pipe_prefix();
    PipePeer peer(prefix + "discord-ipc-0", PipePeer::Type::messages);
    Loop loop;
    auto connected = loop.run(connect_ipc("123", pipes_only(prefix)));
    ASSERT_TRUE(connected) << connected.error().chain();
    peer.accept();
    (void)peer.read_frame();
    // A JSON string of three read chunks plus two quotes; with the 8-byte header no single chunk
    // can hold the frame. The quotes are not part of the parsed value, hence the minus 2 below.
    const std::string payload = "\"" + std::string(3 * ipc_read_chunk_size, 'x') + "\"";
    // Written from another thread because a blocking write larger than the pipe's buffer returns
    // only as the client reads.
    std::thread writer([&] { peer.write_frame(IpcOpcode::frame, payload); });
    auto got = loop.run(read_message(*connected, Clock::now() + 10s));
    writer.join();
    ASSERT_TRUE(got && got->is_message()) << render(got);
    EXPECT_EQ(got->value.get_ref<const std::string&>().size(), payload.size() - 2);
}

// How the search meets a missing pipe, a busy one that frees up, and one that
// stays busy through all eight waits (40 + 80 + ... + 320 ms).
struct SearchCase {
    const char* name;
    bool listening;
    // Needs listening as well, since the squatter connects to the peer's pipe.
    bool busy;
    std::chrono::milliseconds freed_after;  // zero: never
    bool connects;
};

class PipeSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PipeSearch, MissingBusyAndFreedPipes) {
    const SearchCase& c = GetParam();
    const std::string prefix = fresh_pipe_prefix();
    const std::string name = prefix + "discord-ipc-0";
    std::optional<PipePeer> peer;
    HANDLE squatter = INVALID_HANDLE_VALUE;
    if (c.listening) peer.emplace(name);
    if (c.busy) {  // another client holds the only instance
        squatter = CreateFileW(parlo::testing::wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
        // Completes the squatter's connection. PipePeer allows one instance, so the name now
        // exists but answers ERROR_PIPE_BUSY.
        peer->accept();
    }
    std::thread freer;
    if (c.freed_after.count() > 0)
        freer = std::thread([&] {
            std::this_thread::sleep_for(c.freed_after);
            peer->disconnect();  // the squatter is dropped
            peer->accept();      // and the instance listens again, until the client comes
        });
    Loop loop;
    auto connected = loop.run(connect_ipc("123", pipes_only(prefix)));
    // Joined before the peer is used again, because the thread works on the same pipe, and before
    // any ASSERT can return past a joinable thread, which would terminate the program.
    if (freer.joinable()) freer.join();
    // Held until the search is over, so in the never-freed case the pipe stays busy throughout.
    if (squatter != INVALID_HANDLE_VALUE) CloseHandle(squatter);

    if (c.connects) {
        ASSERT_TRUE(connected) << connected.error().chain();
        EXPECT_EQ(peer->read_frame().payload, R"({"client_id":"123","v":1})");
    } else if (!c.listening) {
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error().plain(), "no Discord IPC pipe found (" + prefix + "discord-ipc-0 through -9)");
    } else {
        ASSERT_FALSE(connected);
        // A pipe that exists but stays busy must be reported as busy, not as missing. The text is
        // taken from the system, so the check does not depend on its language.
        EXPECT_EQ(connected.error().plain(),
                  boost::system::error_code(ERROR_PIPE_BUSY, boost::system::system_category()).message());
    }
}

// A pipe freed after 150 ms falls in the third wait, from 120 to 240 ms, well inside the 1440 ms
// of all eight.
INSTANTIATE_TEST_SUITE_P(Cases, PipeSearch,
                         ::testing::Values(SearchCase{"Missing", false, false, {}, false},
                                           SearchCase{"BusyThenFreed", true, true, 150ms, true},
                                           SearchCase{"BusyThroughEveryWait", true, true, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AbandonedPipeReads, FramesInRandomPiecesArriveOnceInOrder) {
    constexpr int count = 2000;
    const std::string prefix = fresh_pipe_prefix();
    PipePeer peer(prefix + "discord-ipc-0");
    Loop loop(2);
    auto connected = loop.run(connect_ipc("123", pipes_only(prefix)));
    ASSERT_TRUE(connected) << connected.error().chain();
    peer.accept();
    (void)peer.read_frame();

    const unsigned seed = std::random_device{}();
    // Frame sizes, cuts and pauses all derive from this seed, so a failure names what is needed to
    // repeat them.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string stream;
    for (int i = 0; i < count; ++i)
        stream += encode_frame(IpcOpcode::frame, parlo::testing::seq_message(i, rng() % 400).dump());
    std::thread writer([&] {
        std::mt19937 wrng(seed);
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 900 bytes: never zero, so the loop advances, and cut without regard
            // to frames, even inside a header.
            const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + wrng() % 900);
            // Fails once the pipe is closed or the client gone, which lets the join below return.
            if (!peer.write(std::string_view(stream).substr(at, n))) return;
            at += n;
            // Pauses far longer than the reader's waits, so some of them run out
            // even where timers tick in whole milliseconds or coarser.
            if (wrng() % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 + wrng() % 30));
        }
    });
    auto tally = loop.start(parlo::testing::read_with_abandoning(*connected, count, seed));
    const bool done = finished_within(tally, 120s, [&] { peer.close(); });
    writer.join();
    ASSERT_TRUE(done) << "the reader hung";
    parlo::testing::expect_each_once_in_order(*tally.get(), count);
}

// The session's READY wait on a pipe that says nothing.
TEST(PipeSession, TheReadyDeadlineFiresOnASilentPipe) {
    const std::string prefix = fresh_pipe_prefix();
    // Never accepts: the client can open the pipe as soon as it exists, so the session connects
    // and then hears nothing.
    PipePeer peer(prefix + "discord-ipc-0");
    testing::FakeHost host;
    const auto folder = std::filesystem::temp_directory_path() / ("parlo-ready-" + prefix.substr(prefix.size() - 8));
    ASSERT_TRUE(base::create_folders(folder));
    host.dir = folder;
    storage::Settings settings;
    settings.client_id = "1234567890123456789";
    settings.client_secret = "secret";
    ASSERT_TRUE(storage::save_settings(folder, settings));
    discord::session::RpcTaskOptions options;
    options.connect = pipes_only(prefix);
    options.timings.ready = 300ms;

    Loop loop;
    auto session = loop.start(discord::session::run_session(host, options, false));
    const bool done = finished_within(session, 10s, [&] { peer.close(); });
    std::error_code ignored;
    // Removed before the asserts, so a failed one does not leave the folder behind.
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(done) << "the READY wait ignored its deadline";
    base::Status st = (*session.get()).result;
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().plain(), "Timed out waiting for Discord READY over Discord IPC (" + prefix +
                                      "discord-ipc-0). Confirm the official Discord desktop app is running.");
}

}  // namespace
}  // namespace parlo::discord::link

// The WebSocket link and the pipe-then-WebSocket fallback against the Discord
// client simulator: which port is used, what the opening request carries, the
// failures of each port, and how close codes and odd messages are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include <boost/asio/ip/tcp.hpp>

#include "discord/link/websocket_link.hpp"
#include "support/discord_sim.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

using parlo::testing::DiscordSim;
using parlo::testing::DiscordSimOptions;
using parlo::testing::Loop;
using parlo::testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the connect, read and send functions over loopback sockets against a simulated Discord
// and compares the outcomes, mostly as exact text. A test first gets its ports, from the simulator
// or from a PortRange, passes the first port and a count through ports(), which also leaves IPC
// nothing to find, and runs each operation to its end on a Loop. The simulator and the held ports
// must outlive the connect that relies on them. The read tests start from a link whose READY is
// already consumed, so their next message is whatever the simulator is told to send. The last
// tests cover the choice between the two links and the address that is built.
const std::string origin_text =
    "Invalid origin. The app will try Discord IPC first (no RPC Origin needed). If you're on WebSocket fallback, the "
    "official Discord app may have rejected Origin https://localhost.";

// The path outlives its folder, so the IPC search still has a place to name in its failure text.
// The ports searched are first to first + count - 1.
ConnectOptions ports(std::uint16_t first, int count) {
    ConnectOptions o;
    o.ipc_folders = {testing::TempFolder().folder()};  // removed at once: nothing to find
    o.ws_first_port = first;
    o.ws_port_count = count;
    return o;
}

// A simulator on the given WebSocket ports ("PORT" or "PORT:MODE"), with or without its IPC socket.
DiscordSimOptions sim_on(std::vector<std::string> ws_ports, bool ipc = false) {
    // A port given as "0" leaves the choice to the system, so callers must read the real number
    // back with ws_port() before they build their ConnectOptions.
    DiscordSimOptions o;
    o.ipc = ipc;
    o.ws_ports = std::move(ws_ports);
    return o;
}

// Consecutive loopback ports for one test: what answers on base + i is
// `modes[i]`, a mode of the simulator's WebSocket ports ("normal", "hang", ...)
// or "" for a port the test holds bound without listening, so a connection
// there is refused. Each port is bound by whoever uses it and stays so; when
// ports of a base are taken, another base is tried.
class PortRange {
public:
    // Returns only once sim_ is set and every "" port is bound. For {"", "", "normal"} and a base
    // of 40000 it holds 40000 and 40001 itself and starts the simulator on "40002:normal". With
    // nothing but "" modes the simulator runs without a WebSocket port.
    explicit PortRange(const std::vector<std::string>& modes, bool ipc = false) {
        static std::mt19937 rng{std::random_device{}()};
        for (int attempt = 1;; ++attempt) {
            // A lone "" does not come this way: it has to be a known port that the test holds
            // itself, so it goes through the search for a base below.
            if (modes.size() == 1 && !modes[0].empty()) {
                // One answering port: the system picks it.
                sim_.emplace(sim_on({"0:" + modes[0]}, ipc));
                base_ = static_cast<std::uint16_t>(sim_->ws_port());
                return;
            }
            // Gives back the ports held for the base that was just abandoned; otherwise they would
            // stay bound for the rest of the test.
            held_.clear();
            // The upper limit leaves room for base + i below 65536 with the few ports a test asks
            // for.
            base_ = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(30000, 60000)(rng));
            std::vector<std::string> answering;
            bool all_held = true;
            // Stops at the first port that cannot be held. The simulator is started only after
            // this loop, when the refusing ports are already secured.
            for (std::size_t i = 0; i < modes.size() && all_held; ++i) {
                const auto port = static_cast<std::uint16_t>(base_ + i);
                if (!modes[i].empty()) answering.push_back(std::to_string(port) + ":" + modes[i]);
                else all_held = hold(port);
            }
            if (!all_held) continue;
            try {
                sim_.emplace(sim_on(answering, ipc));
                return;
            } catch (const std::runtime_error&) {
                // One of the simulator's ports was taken meanwhile.
                if (attempt >= 10) throw;
            }
        }
    }
    std::uint16_t base() const { return base_; }
    // Valid for the whole life of the object, because the constructor has no return that does not
    // follow an emplace of sim_.
    DiscordSim& sim() { return *sim_; }

private:
    // Binds without ever calling listen, which keeps the port from other programs while
    // connections to it are refused. The error_code overloads turn a taken port into false instead
    // of an exception. A failed acceptor stays in held_ until the caller clears it.
    bool hold(std::uint16_t port) {
        boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), port);
        boost::system::error_code ec;
        held_.emplace_back(io_);
        held_.back().open(ep.protocol(), ec);
        if (!ec) held_.back().bind(ep, ec);
        return !ec;
    }

    // Declared before held_ so that it is destroyed after the acceptors that refer to it.
    boost::asio::io_context io_;
    std::vector<boost::asio::ip::tcp::acceptor> held_;
    std::optional<DiscordSim> sim_;
    std::uint16_t base_ = 0;
};

// Builds the port range as the failure text shows it, with an en dash and both ends included:
// 40000 and 2 give 40000–40001. A count of 1 repeats the number, as in 40000–40000.
std::string range(std::uint16_t first, int count) {
    return std::to_string(first) + "\u2013" + std::to_string(first + count - 1);
}

TEST(WebSocketConnect, UsesTheFirstAnsweringPortWithTheFixedRequest) {
    PortRange range3({"", "", "normal"});
    const std::uint16_t base = range3.base();
    DiscordSim& sim = range3.sim();
    LogCapture log;
    Loop loop;

    auto transport = loop.run(connect_websocket("123", ports(base, 3)));
    ASSERT_TRUE(transport) << transport.error().chain();
    EXPECT_EQ(describe(*transport), "Discord RPC WebSocket");
    EXPECT_EQ(kind_name(*transport), "websocket");
    auto texts = log.texts();
    // One line for each port tried, in port order, and no others. It is an ASSERT because the
    // lines are indexed below.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_THAT(texts[0], ::testing::StartsWith("WebSocket port " + std::to_string(base) + " failed: "));
    EXPECT_THAT(texts[1], ::testing::StartsWith("WebSocket port " + std::to_string(base + 1) + " failed: "));
    EXPECT_EQ(texts[2], "WebSocket connected on port " + std::to_string(base + 2) + " (Origin https://localhost)");

    auto request = sim.wait_event("ws_request");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["path"], "/");
    // The query arrives as an object, so this checks names and values but not their order; the
    // order is pinned by the WebSocketUrl test.
    EXPECT_EQ((*request)["query"], (json{{"v", "1"}, {"client_id", "123"}, {"encoding", "json"}}));
    EXPECT_EQ((*request)["origin"], "https://localhost");
    EXPECT_FALSE((*request)["headers"].contains("user-agent")) << (*request)["headers"].dump();

    // The connect does not consume READY: it is still there as the first message to read.
    auto ready = loop.run(read_message(*transport));
    ASSERT_TRUE(ready) << ready.error().chain();
    EXPECT_EQ(ready->value["evt"], "READY");
    ASSERT_TRUE(loop.run(send_message(*transport, json{{"cmd", "X"}, {"args", json::object()}, {"nonce", "n"}})));
    auto sent = sim.wait_event([](const json& e) { return e["type"] == "recv" && e["kind"] == "text"; });
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["payload"], (json{{"args", json::object()}, {"cmd", "X"}, {"nonce", "n"}}));
    // The payload above is compared as parsed JSON, which would match any layout. The length pins
    // the bytes: compact, with no spaces, 33 in all.
    EXPECT_EQ((*sent)["length"], std::string_view(R"({"args":{},"cmd":"X","nonce":"n"})").size());
}

// Each case: the mode of each port in the range ("" = nothing listens), and
// the plain text and chain of the failure.
struct PortCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    std::string name;
    std::vector<std::string> modes;
    std::string plain;  // "{range}" and "{last}" are filled in
    std::string chain_ends_with;
};

class WebSocketPorts : public ::testing::TestWithParam<PortCase> {};

// The base is known only once PortRange has found one, so the expected texts are templates filled
// in here. With a base of 40000 and two ports, {range} becomes 40000–40001 and {last} becomes
// 40001.
TEST_P(WebSocketPorts, ReportTheRightFailure) {
    const PortCase& c = GetParam();
    const int count = static_cast<int>(c.modes.size());
    PortRange used(c.modes);
    const std::uint16_t base = used.base();
    Loop loop;

    auto transport = loop.run(connect_websocket("123", ports(base, count)));
    ASSERT_FALSE(transport);
    std::string plain = c.plain;
    // 7 and, below, 6 are the lengths of the placeholders. Only the first occurrence is replaced,
    // and a text without a placeholder stays as it is.
    if (auto at = plain.find("{range}"); at != std::string::npos) plain.replace(at, 7, range(base, count));
    std::string tail = c.chain_ends_with;
    if (auto at = tail.find("{last}"); at != std::string::npos) tail.replace(at, 6, std::to_string(base + count - 1));
    EXPECT_EQ(transport.error().plain(), plain);
    EXPECT_THAT(transport.error().chain(), ::testing::EndsWith(tail));
}

const std::string not_found = "Can't find the Discord desktop app on the local WebSocket (ports {range}).";
const std::string origin_rejected =
    "Discord rejected the WebSocket origin https://localhost. The app prefers Discord IPC, which does not need an RPC "
    "Origin. If both failed, make sure the official Discord desktop app is running.";

// In the third case the rejection comes from the first port, and a timeout and a refusal follow
// it. The rejection must still be the failure reported, since it tells the user more than the last
// port's error would.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketPorts,
    ::testing::Values(
        PortCase{"HandshakeNeverAnsweredTimesOut", {"hang"}, not_found, ": timed out connecting to port {last}"},
        PortCase{"NothingListening", {"", ""}, not_found, ": Connection refused"},
        PortCase{"OriginRejectionWinsOverLaterFailures", {"reject-origin-http", "hang", ""}, origin_rejected,
                 origin_rejected}),
    [](const auto& info) { return info.param.name; });

// --- Reading ----------------------------------------------------------------

class WebSocketRead : public ::testing::Test {
protected:
    // Reading READY here leaves the link with nothing pending. Everything is emplaced, so a test
    // that has ended its link can reset the members and call this again for a new one.
    void SetUp() override {
        sim.emplace(sim_on({"0"}));
        base = static_cast<std::uint16_t>(sim->ws_port());
        auto connected = loop.run(connect_websocket("123", ports(base, 1)));
        ASSERT_TRUE(connected) << connected.error().chain();
        transport.emplace(std::move(*connected));
        ASSERT_EQ(read(), "READY");
    }
    // One read: the message's "evt" (or its JSON), "nothing", "timed out" or "error: " + chain.
    std::string read() {
        // The deadline makes a message that never comes show up as "timed out" in the comparison
        // instead of blocking the test.
        auto r = loop.run(read_message(*transport, Clock::now() + std::chrono::seconds(5)));
        if (!r) return "error: " + r.error().chain();
        if (r->kind == Received::Kind::nothing) return "nothing";
        if (r->kind == Received::Kind::timed_out) return "timed out";
        return r->value.contains("evt") ? r->value["evt"].get<std::string>() : r->value.dump();
    }

    std::uint16_t base = 0;
    std::optional<DiscordSim> sim;
    Loop loop;
    // Declared last, so it is destroyed first, while the loop and the simulator still exist.
    std::optional<Transport> transport;
};

// Codes Discord gives a meaning to have their own sentence (close_code_test).
TEST_F(WebSocketRead, OtherCloseCodesAreNamedAndEndTheLink) {
    struct Case {
        json code;
        std::string reason;
        std::string text;
    };
    // The null case closes without giving a code. It is read as code 0, and the space before the
    // bracket remains because the reason is empty.
    const std::vector<Case> cases{
        {4004, "Invalid version", "Discord closed the RPC WebSocket. (close code 4004 Invalid version)"},
        {nullptr, "", "Discord closed the RPC WebSocket. (close code 0 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.code.is_null()) {
            sim->command({{"cmd", "close"}, {"code", nullptr}});
        } else {
            sim->command({{"cmd", "close"}, {"code", c.code}, {"message", c.reason}});
        }
        EXPECT_EQ(read(), "error: " + c.text);
        // The code is reported once; after that the link only says that it is closed.
        EXPECT_EQ(read(), "error: Discord closed the WebSocket connection");
        // A closed link cannot be used again, so the next case gets a new simulator and
        // connection, the client's end being dropped first.
        transport.reset();
        sim.reset();
        SetUp();
    }
}

// Opcode 2 is a binary frame and 1 a text frame. A binary frame with content is parsed as JSON
// just like text; only the empty binary one is passed over, while an empty text reaches the parser
// and fails at its first byte.
TEST_F(WebSocketRead, EmptyBinaryIsNothingAndEmptyTextIsNotJson) {
    sim->command({{"cmd", "ws_frame"}, {"opcode", 2}, {"payload", ""}});
    sim->command({{"cmd", "ws_frame"}, {"opcode", 2}, {"payload", R"({"evt":"BINARY"})"}});
    sim->command({{"cmd", "ws_frame"}, {"opcode", 1}, {"payload", ""}});
    EXPECT_EQ(read(), "nothing");
    EXPECT_EQ(read(), "BINARY");
    EXPECT_EQ(read(), "error: parsing RPC JSON: not valid JSON (at byte 1)");
}

TEST_F(WebSocketRead, DroppedConnectionEndsTheLink) {
    sim->command({{"cmd", "drop"}});
    EXPECT_EQ(read(), "error: Discord closed the WebSocket connection");
    // A drop carries no close code, so both reads give the same error, and the second does not
    // wait for its deadline.
    EXPECT_EQ(read(), "error: Discord closed the WebSocket connection");
}

TEST_F(WebSocketRead, AbandonedWaitKeepsTheMessageForTheNextRead) {
    // Nothing is pending, so this wait must run out. Running out is a result with its own kind,
    // not an error, and it must leave the link usable for the read below.
    auto waited = loop.run(read_message(*transport, Clock::now() + std::chrono::milliseconds(20)));
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->kind, Received::Kind::timed_out);
    sim->command({{"cmd", "send"}, {"payload", {{"evt", "LATER"}}}});
    EXPECT_EQ(read(), "LATER");
}

// --- Pipe first, WebSocket second -------------------------------------------

TEST(ConnectTransport, PrefersThePipeFallsBackToTheWebSocketAndCombinesBothFailures) {
    Loop loop;
    {
        // Both links are available here, so ending up on IPC shows a preference and not just the
        // lack of a choice.
        DiscordSim sim(sim_on({"0"}, true));
        ConnectOptions o = ports(static_cast<std::uint16_t>(sim.ws_port()), 1);
        // Folder entries end in a slash because the socket's file name is appended directly.
        o.ipc_folders = {sim.ipc_dir() + "/"};
        LogCapture log;
        auto t = loop.run(connect_transport("123", o));
        ASSERT_TRUE(t) << t.error().chain();
        EXPECT_EQ(kind_name(*t), "ipc");
        EXPECT_EQ(log.texts().back(), "connected via Discord IPC (" + sim.ipc_dir() + "/discord-ipc-0)");
    }
    {
        DiscordSim sim(sim_on({"0"}));
        LogCapture log;
        auto t = loop.run(connect_transport("123", ports(static_cast<std::uint16_t>(sim.ws_port()), 1)));
        ASSERT_TRUE(t) << t.error().chain();
        EXPECT_EQ(kind_name(*t), "websocket");
        auto texts = log.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_THAT(texts.front(), ::testing::StartsWith("Discord IPC connect failed: no Discord IPC pipe found ("));
        EXPECT_EQ(texts.back(), "connected via Discord RPC WebSocket");
    }
    PortRange refused({""});
    const std::uint16_t base = refused.base();
    // Kept in a variable because the random folder path is needed again for the expected text.
    ConnectOptions nowhere = ports(base, 1);
    auto t = loop.run(connect_transport("123", nowhere));
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().plain(),
              "Can't find the Discord desktop app (IPC: no Discord IPC pipe found (" + nowhere.ipc_folders[0] +
                  "discord-ipc-0 through -9); WebSocket: Can't find the Discord desktop app on the local WebSocket "
                  "(ports " + range(base, 1) + ").). Open the official Discord app, stay signed in, and try Connect "
                  "again.");
}

// A space would end the request's address early, a line break would start a header line, and "#"
// would cut off the rest as a fragment. Such ids are refused, not escaped.
TEST(WebSocketUrl, ClientIdIsInsertedUnchangedButCannotBreakTheRequest) {
    EXPECT_EQ(websocket_url("127.0.0.1", 6463, "1187361092361437184").value(),
              "ws://127.0.0.1:6463/?v=1&client_id=1187361092361437184&encoding=json");
    // The last id needs its explicit length: without it the string would stop at the zero byte and
    // be the valid "12".
    for (std::string bad : std::vector<std::string>{"12 3", "12\r\nX-Evil: 1", "12#frag", std::string("12\0", 3)})
        EXPECT_FALSE(websocket_url("127.0.0.1", 6463, bad)) << bad;
}

}  // namespace
}  // namespace parlo::discord::link

// The IPC link against a tiny in-test peer on a Unix socket: finding the
// socket, the handshake bytes, and how every kind of frame is read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <filesystem>
#include <thread>

#include "discord/link/ipc_search.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

using parlo::testing::IpcPeer;
using parlo::testing::Loop;
using parlo::testing::LogCapture;
using parlo::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Checks the link in two stages: first which socket connect_ipc settles on among several folders
// and indexes, then what a connected transport makes of the bytes a peer writes. The search cases
// lay out their own sockets and compare the result and the log, while the later tests share a
// fixture that hands them a connected transport and its peer. A peer must be listening before
// connect_ipc runs but may accept afterwards. The handshake is the first frame the peer receives,
// so a test that wants to see a later answer has to read it away first.
constexpr std::string_view flatpak = "app/com.discordapp.Discord/";
// Both subfolders end in a slash because the socket path is made by plain joining: base,
// subfolder, then the file name.
constexpr std::string_view snap = "snap.discord/";

// --- Finding the endpoint -------------------------------------------------

enum class Kind { listening, stale };  // stale: a socket file nobody listens on
// One socket file to set up before the search. Subfolder "snap.discord/" with index 2 gives
// "snap.discord/discord-ipc-2" under the base folder.
struct Endpoint {
    std::string_view subfolder;
    int index;
    Kind kind;
};
// An empty connected_to means the search must fail with the given error; otherwise the error is
// not looked at. The logs are compared in both cases.
struct SearchCase {
    std::string name;
    std::vector<Endpoint> endpoints;
    std::string connected_to;             // path under the base folder, or empty
    std::string error;                    // plain text, "{base}" stands for the base folder
    std::vector<std::string> logs;        // "{base}" as above
};

// Starts again from the front after each replacement, so the base itself must not contain the
// placeholder or the loop would not end. The brace list in "{base}{,app/...}" is left alone, as
// only the exact text "{base}" matches.
std::string fill(std::string text, const std::string& base) {
    for (auto at = text.find("{base}"); at != std::string::npos; at = text.find("{base}"))
        text.replace(at, 6, base);
    return text;
}

class IpcSearch : public ::testing::TestWithParam<SearchCase> {};

// The subfolders are created for every case, even when no socket goes into them, so a missing
// endpoint here means a missing socket file and not a missing folder.
TEST_P(IpcSearch, TriesEveryIndexAndFolderInOrder) {
    const SearchCase& c = GetParam();
    TempFolder dir;
    const std::string base = dir.folder();
    std::filesystem::create_directories(base + std::string(flatpak));
    std::filesystem::create_directories(base + std::string(snap));
    // Keeps the listening peers alive until the test ends; a peer that went out of scope earlier
    // would turn its endpoint into a stale one.
    std::vector<std::unique_ptr<IpcPeer>> peers;
    for (const Endpoint& e : c.endpoints) {
        const std::string path = base + std::string(e.subfolder) + "discord-ipc-" + std::to_string(e.index);
        auto peer = std::make_unique<IpcPeer>(path);
        if (e.kind == Kind::stale) peer.reset();  // leaves the socket file behind
        else peers.push_back(std::move(peer));
    }

    // Has to exist before connect_ipc runs, since the refused pipes and the handshake are logged
    // during that call.
    LogCapture log;
    Loop loop;
    ConnectOptions options;
    // The order matters: for each index the folders are tried in this order before the next index
    // comes up. With sockets at flatpak 0 and base 1, flatpak 0 wins.
    options.ipc_folders = {base, base + std::string(flatpak), base + std::string(snap)};
    auto transport = loop.run(connect_ipc("123", options));

    if (!c.connected_to.empty()) {
        ASSERT_TRUE(transport) << transport.error().chain();
        EXPECT_EQ(describe(*transport), "Discord IPC (" + base + c.connected_to + ")");
        EXPECT_EQ(kind_name(*transport), "ipc");
    } else {
        ASSERT_FALSE(transport);
        EXPECT_EQ(transport.error().plain(), fill(c.error, base));
    }
    std::vector<std::string> expected_logs;
    for (const auto& l : c.logs) expected_logs.push_back(fill(l, base));
    // Compares the whole log in order, so an extra line fails too. Endpoints without a socket file
    // must therefore leave no trace in it.
    EXPECT_THAT(log.texts(), ElementsAreArray(expected_logs));
}

// The system's text for connecting to a socket file that has no listener, used both in the log
// lines and as the final error.
const std::string refused = "Connection refused";

// The 25 bytes in the handshake lines are the JSON payload {"client_id":"123","v":1} alone,
// without the 8 bytes of frame header. When nothing is found the error names the search pattern,
// but when sockets exist and all refuse, it is the refusal that is returned: stale files at index
// 3 and snap index 5 give two log lines and "Connection refused".
INSTANTIATE_TEST_SUITE_P(
    Cases, IpcSearch,
    ::testing::Values(
        SearchCase{"NothingThereFailsQuietlyNamingThePattern",
                   {},
                   "",
                   "no Discord IPC pipe found ({base}{,app/com.discordapp.Discord/,snap.discord/}discord-ipc-0 "
                   "through -9)",
                   {}},
        SearchCase{"IndexOneWhenIndexZeroIsMissing",
                   {{"", 1, Kind::listening}},
                   "discord-ipc-1",
                   "",
                   {"IPC handshake sent on {base}discord-ipc-1 (25 bytes)"}},
        SearchCase{"FlatpakFolderBeforeTheNextIndex",
                   {{flatpak, 0, Kind::listening}, {"", 1, Kind::listening}},
                   "app/com.discordapp.Discord/discord-ipc-0",
                   "",
                   {"IPC handshake sent on {base}app/com.discordapp.Discord/discord-ipc-0 (25 bytes)"}},
        SearchCase{"RefusedIsLoggedAndSkipped",
                   {{"", 0, Kind::stale}, {snap, 2, Kind::listening}},
                   "snap.discord/discord-ipc-2",
                   "",
                   {"pipe {base}discord-ipc-0 not usable: " + refused,
                    "IPC handshake sent on {base}snap.discord/discord-ipc-2 (25 bytes)"}},
        SearchCase{"OnlyRefusedEndpointsGiveTheLastError",
                   {{"", 3, Kind::stale}, {snap, 5, Kind::stale}},
                   "",
                   refused,
                   {"pipe {base}discord-ipc-3 not usable: " + refused,
                    "pipe {base}snap.discord/discord-ipc-5 not usable: " + refused}}),
    [](const auto& info) { return info.param.name; });

// Folders below the first one are folded into a brace list, as the first search case expects.
// "/a/" and "/b/" share only the root and neither lies within the other, so each is written out in
// full.
TEST(IpcSearchPattern, FoldsSubFoldersAndListsOthers) {
    EXPECT_EQ(ipc_search_pattern({R"(\\.\pipe\)"}), R"(\\.\pipe\discord-ipc-0 through -9)");
    EXPECT_EQ(ipc_search_pattern({"/a/", "/b/"}), "/a/discord-ipc-0 through -9, /b/discord-ipc-0 through -9");
}

// A runtime folder so deep that its socket paths do not fit a socket address
// (108 bytes on Linux) is reported like any unusable pipe and the search goes on.
TEST(IpcSearchLongFolder, PathsTooLongForASocketAddressAreSkipped) {
    TempFolder dir;
    // The 100 letters and the 13 of "discord-ipc-0" already make 113 bytes, past the limit however
    // short the temporary folder's path is. A single name of 100 letters is still fine for the
    // file system, so the folder itself can be created.
    const std::string deep = dir.folder() + std::string(100, 'r') + "/";
    std::filesystem::create_directories(deep);
    IpcPeer peer(dir.folder() + "discord-ipc-0");
    Loop loop;
    ConnectOptions options;
    options.ipc_folders = {deep, dir.folder()};
    {
        LogCapture log;
        auto transport = loop.run(connect_ipc("123", options));
        ASSERT_TRUE(transport) << transport.error().chain();
        EXPECT_EQ(describe(*transport), "Discord IPC (" + dir.folder() + "discord-ipc-0)");
        EXPECT_THAT(log.texts(), ElementsAre("pipe " + deep + "discord-ipc-0 not usable: File name too long",
                                             "IPC handshake sent on " + dir.folder() + "discord-ipc-0 (25 bytes)"));
    }
    // With no usable folder left, the reason for skipping becomes the result of the search.
    options.ipc_folders = {deep};
    auto none = loop.run(connect_ipc("123", options));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().plain(), "File name too long");
}

// --- One connected link ---------------------------------------------------

class IpcLinkTest : public ::testing::Test {
protected:
    // The peer comes first because connect_ipc needs a socket to find. A failed assertion here
    // makes the test framework skip the test body, so the tests can use the transport without
    // checking it.
    void SetUp() override {
        peer = std::make_unique<IpcPeer>(dir.folder() + "discord-ipc-0");
        auto connected = loop.run(connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
        ASSERT_TRUE(connected) << connected.error().chain();
        transport.emplace(std::move(*connected));
        peer->accept();
    }

    // One read, rendered: the message as compact JSON, "nothing", "timed out",
    // or "error: " and the error chain.
    std::string read(Deadline deadline = no_deadline) {
        auto r = loop.run(read_message(*transport, deadline));
        return render(r);
    }
    // Apart from read() so that results of next_message and of reads started in the background can
    // be rendered the same way.
    static std::string render(const base::Result<Received>& r) {
        if (!r) return "error: " + r.error().chain();
        switch (r->kind) {
            case Received::Kind::message: return r->value.dump();
            case Received::Kind::nothing: return "nothing";
            case Received::Kind::timed_out: return "timed out";
        }
        return "?";
    }
    std::string name() const { return dir.folder() + "discord-ipc-0"; }

    // Members are destroyed from the last to the first: the transport goes before the peer and the
    // loop it was connected on, and the folder with the socket file goes last.
    TempFolder dir;
    Loop loop;
    std::unique_ptr<IpcPeer> peer;
    std::optional<Transport> transport;
};

TEST_F(IpcLinkTest, HandshakeAndSentFramesAreExactBytes) {
    // This is the handshake that SetUp caused; it lay in the socket until now.
    discord::link::Frame hello = peer->read_frame();
    EXPECT_EQ(hello.opcode, 0u);
    EXPECT_EQ(hello.payload, R"({"client_id":"123","v":1})");

    // The keys are given out of order on purpose: they go out sorted at both levels, which makes
    // the exact comparison below possible.
    ASSERT_TRUE(loop.run(send_message(*transport, json{{"nonce", "n"}, {"args", {{"b", 2}, {"a", 1}}}, {"cmd", "X"}})));
    discord::link::Frame sent = peer->read_frame();
    EXPECT_EQ(sent.opcode, 1u);
    EXPECT_EQ(sent.payload, R"({"args":{"a":1,"b":2},"cmd":"X","nonce":"n"})");

    EXPECT_EQ(describe(*transport), "Discord IPC (" + name() + ")");
}

TEST_F(IpcLinkTest, SendToAClosedPeerNamesTheFrame) {
    peer->close();
    // Starts out as a success, which lets the loop make its first attempt; the loop stops at the
    // first failed send.
    base::Status sent;
    // The first write may still land in the socket buffer; the peer's reset shows on a later one.
    for (int i = 0; i < 50 && sent; ++i) sent = loop.run(send_message(*transport, json{{"cmd", "X"}}));
    ASSERT_FALSE(sent);
    // The plain text names only the step that failed, and the system's own error hangs below it as
    // the cause.
    EXPECT_EQ(sent.error().plain(), "sending Discord IPC frame");
    ASSERT_NE(sent.error().cause(), nullptr);
}

// What the peer writes (in separate writes), and what successive reads give.
struct FrameCase {
    std::string name;
    std::vector<std::string> writes;
    // Ends the peer's sending side after the writes, so the reads meet the end of the stream once
    // the buffered frames are used up.
    bool then_close = false;
    std::vector<std::string> reads;  // "{name}" stands for the pipe name
    std::vector<std::string> warnings = {};
};

std::string frame(IpcOpcode op, std::string_view payload) { return encode_frame(op, payload); }
// Takes a bare number so that a case can send an opcode the enum does not name, such as 7.
std::string frame(std::uint32_t op, std::string_view payload) { return encode_frame(op, payload); }

// Uses WithParamInterface because the fixture is already a Test; TestWithParam would bring in a
// second Test base.
class IpcFrames : public IpcLinkTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(IpcFrames, ReadsAsTheClientSendsThem) {
    const FrameCase& c = GetParam();
    LogCapture log;
    (void)peer->read_frame();  // the handshake
    // Everything is written before the first read, so frames may already be waiting together in
    // the socket when reading begins.
    for (const auto& w : c.writes) peer->write(w);
    if (c.then_close) peer->shutdown_send();
    for (const auto& expected : c.reads) {
        std::string want = expected;
        // Done twice because the error for a closed pipe names the pipe twice.
        if (auto at = want.find("{name}"); at != std::string::npos) want.replace(at, 6, name());
        if (auto at = want.find("{name}"); at != std::string::npos) want.replace(at, 6, name());
        EXPECT_EQ(read(), want);
    }
    std::vector<std::string> warnings = {};
    for (const auto& l : log.lines())
        if (l.level == logging::Level::Warn) warnings.push_back(l.text);
    EXPECT_THAT(warnings, ElementsAreArray(c.warnings));
}

const std::string a = R"({"a":1})";
const std::string b = R"({"b":2})";

// For the nesting cases the outer object counts as one level: with 31 arrays inside it reaches 32
// and is read, with 32 arrays it reaches 33 and is refused. The oversized case overwrites bytes 4
// to 7 of the header, the length in little-endian order, with 01 00 00 01, which is 16777216 + 1 =
// 16777217. No payload follows, so the error must come from the header alone, and a second read
// must give it again.
INSTANTIATE_TEST_SUITE_P(
    Cases, IpcFrames,
    ::testing::Values(
        FrameCase{"TwoFramesInOneWriteThenEof",
                  {frame(IpcOpcode::frame, a) + frame(IpcOpcode::frame, b)},
                  true,
                  // The second comes from the buffer: reading the pipe first would see the end.
                  {a, b, "error: reading Discord IPC frame from {name}: Discord closed the IPC pipe ({name})"}},
        FrameCase{"FrameSplitByteByByte",
                  [] {
                      std::vector<std::string> w;
                      // The 8 header bytes and the 7 of the payload become 15 writes, so header
                      // and payload both have to be put together from pieces.
                      for (char ch : frame(IpcOpcode::frame, a)) w.emplace_back(1, ch);
                      return w;
                  }(),
                  false,
                  {a}},
        FrameCase{"HandshakeOpcodeIsReadLikeAFrame", {frame(IpcOpcode::handshake, a)}, false, {a}},
        FrameCase{"EmptyFramePongAndUnknownOpcodeAreSkipped",
                  {frame(IpcOpcode::frame, "") + frame(IpcOpcode::pong, "x") + frame(7u, b) + frame(IpcOpcode::frame, a)},
                  false,
                  {a},
                  {"ignored unknown Discord IPC opcode 7"}},
        // Codes Discord gives a meaning to have their own sentence (close_code_test).
        FrameCase{"CloseWithCodeAndMessage",
                  {frame(IpcOpcode::close, R"({"code":4004,"message":"Invalid version: 2"})")},
                  false,
                  {"error: Discord closed the IPC connection (close code 4004: Invalid version: 2)"}},
        FrameCase{"CloseMessageControlsAreEscaped",
                  {frame(IpcOpcode::close, R"({"message":"bye\nINFO forged"})")},
                  false,
                  {"error: Discord closed the IPC connection (bye\\nINFO forged)"}},
        FrameCase{"CloseWithPaddedMessageOnly",
                  {frame(IpcOpcode::close, R"({"message":"  bye "})")},
                  false,
                  {"error: Discord closed the IPC connection (bye)"}},
        FrameCase{"CloseWithCodeOnly", {frame(IpcOpcode::close, R"({"code":1000,"message":"  "})")}, false,
                  {"error: Discord closed the IPC connection (close code 1000)"}},
        FrameCase{"CloseEmpty", {frame(IpcOpcode::close, "")}, false, {"error: Discord closed the IPC connection"}},
        FrameCase{"CloseNotJson", {frame(IpcOpcode::close, "{oops")}, false,
                  {"error: Discord closed the IPC connection"}},
        FrameCase{"PayloadNotJson",
                  {frame(IpcOpcode::frame, "{oops")},
                  false,
                  {"error: parsing Discord IPC JSON: not valid JSON (at byte 2)"}},
        // Nesting as deep as the bound is read; one level more (or a
        // hundred thousand) ends the link before anything deep is built.
        FrameCase{"NestingAtTheBoundIsRead",
                  {frame(IpcOpcode::frame, R"({"data":)" + std::string(31, '[') + std::string(31, ']') + "}")},
                  false,
                  {R"({"data":)" + std::string(31, '[') + std::string(31, ']') + "}"}},
        FrameCase{"NestingPastTheBoundEndsTheLink",
                  {frame(IpcOpcode::frame, R"({"data":)" + std::string(32, '[') + std::string(32, ']') + "}")},
                  false,
                  {"error: parsing Discord IPC JSON: not usable JSON: nested deeper than 32 levels"}},
        FrameCase{"HundredThousandLevelsEndTheLink",
                  {frame(IpcOpcode::frame, R"({"cmd":"DISPATCH","evt":"SPEAKING_START","data":)" +
                                               std::string(100000, '[') + std::string(100000, ']') +
                                               R"(,"nonce":null})")},
                  false,
                  {"error: parsing Discord IPC JSON: not usable JSON: nested deeper than 32 levels"}},
        FrameCase{"OversizedHeaderFailsAtOnceAndForever",
                  {frame(IpcOpcode::frame, "").replace(4, 4, std::string("\x01\x00\x00\x01", 4))},
                  false,
                  {"error: Discord IPC frame too large (16777217 bytes)",
                   "error: Discord IPC frame too large (16777217 bytes)"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(IpcLinkTest, PingIsAnsweredWithItsPayloadAndReturnsNothing) {
    (void)peer->read_frame();
    const std::string payload = R"({"ping":"P"})";
    // Ping and frame go out together, so a single read has to answer the first and still return
    // the second.
    peer->write(frame(IpcOpcode::ping, payload) + frame(IpcOpcode::frame, a));
    EXPECT_EQ(read(), a);
    discord::link::Frame pong = peer->read_frame();
    EXPECT_EQ(pong.opcode, 4u);
    EXPECT_EQ(pong.payload, payload);
    // Exactly one answer: the next frame on the wire is what we send next.
    ASSERT_TRUE(loop.run(send_message(*transport, json::object())));
    EXPECT_EQ(peer->read_frame().opcode, 1u);
}

TEST_F(IpcLinkTest, LargestFrameWaitsForItsWholePayload) {
    (void)peer->read_frame();
    // The two quotes and the letters between them add up to exactly max_frame_payload bytes, and
    // the whole is a valid JSON string.
    std::string payload = "\"" + std::string(max_frame_payload - 2, 'x') + "\"";
    std::string bytes = frame(IpcOpcode::frame, payload);
    // The header and the first 1000 payload bytes: the length is known, but the frame is not
    // complete, so the read may only time out.
    peer->write(std::string_view(bytes).substr(0, 8 + 1000));
    EXPECT_EQ(read(Clock::now() + std::chrono::milliseconds(50)), "timed out");
    // The read runs in the background because the rest is too large for the socket to hold;
    // writing it needs a reader on the other side at the same time.
    auto reading = loop.start(read_message(*transport));
    peer->write(std::string_view(bytes).substr(8 + 1000));
    auto r = std::move(*reading.get());
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->value.get_ref<const std::string&>().size(), max_frame_payload - 2);
}

TEST_F(IpcLinkTest, NextMessageTakesPendingFirstInOrder) {
    (void)peer->read_frame();
    // Messages set aside in pending are older than anything still in the pipe, so they have to
    // come out first even though frame 3 is already there to be read.
    transport->pending.push_back(json{{"n", 1}});
    transport->pending.push_back(json{{"n", 2}});
    peer->write(frame(IpcOpcode::frame, R"({"n":3})"));
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) got.push_back(render(loop.run(next_message(*transport))));
    EXPECT_THAT(got, ElementsAre(R"({"n":1})", R"({"n":2})", R"({"n":3})"));
    EXPECT_THAT(transport->pending, IsEmpty());
}

TEST_F(IpcLinkTest, DeadlineLeavesPartialFrameForTheNextRead) {
    (void)peer->read_frame();
    std::string bytes = frame(IpcOpcode::frame, a);
    // Five bytes are the opcode and one byte of the length, so even the header is cut. The read
    // that times out must keep them, or the next one would take the remaining bytes for a new
    // header.
    peer->write(bytes.substr(0, 5));
    EXPECT_EQ(read(Clock::now() + std::chrono::milliseconds(30)), "timed out");
    peer->write(bytes.substr(5));
    EXPECT_EQ(read(Clock::now() + std::chrono::seconds(10)), a);
}

// A PONG that the peer does not take in time is given up without ever
// cutting a frame: its rest goes out before the next frame.
TEST_F(IpcLinkTest, APongGivenUpHalfwayIsFinishedBeforeTheNextFrame) {
    (void)peer->read_frame();
    // 4 MiB, more than the socket takes while nobody reads, so the PONG stops partway.
    const std::string big(4u << 20, 'p');
    // Needs its own thread, as the write can only finish while the transport is reading the ping.
    std::thread writer([&] { peer->write(frame(IpcOpcode::ping, big)); });
    auto reading = loop.start(read_message(*transport, Clock::now() + std::chrono::milliseconds(300)));
    // The wait is far longer than the read's 300 ms, so a read whose deadline does not cover the
    // PONG write shows up as a failure here instead of hanging the test.
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the PONG write has no end";
    EXPECT_EQ(render(std::move(*reading.get())), "timed out");
    writer.join();

    std::vector<discord::link::Frame> got;
    // The peer must read while send_message runs, because the rest of the PONG has to drain before
    // the new frame fits.
    std::thread reader([&] {
        got.push_back(peer->read_frame());
        got.push_back(peer->read_frame());
    });
    ASSERT_TRUE(loop.run(send_message(*transport, json{{"cmd", "X"}})));
    reader.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].opcode, 4u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not megabytes of
    // payload.
    EXPECT_TRUE(got[0].payload == big) << "the PONG arrived cut";
    EXPECT_EQ(got[1].opcode, 1u);
    EXPECT_EQ(got[1].payload, R"({"cmd":"X"})");
}

}  // namespace
}  // namespace parlo::discord::link

// Commands and replies over a real IPC link: a tiny in-test peer where the
// exact order of frames matters, the simulator for a whole exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discord/rpc/rpc.hpp"
#include "support/discord_sim.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::rpc {
namespace {

using parlo::testing::IpcPeer;
using parlo::testing::Loop;
using parlo::testing::TempFolder;
using discord::link::IpcOpcode;
using discord::link::Transport;
using ::testing::ElementsAre;

using namespace std::chrono_literals;

// Each test gets its own real IPC link, with the test playing Discord at the far end. A command
// runs on the loop while the test thread reads the frame it sent and answers it, so the usual
// order is start, read, reply, finish. Members are destroyed in reverse order: the pending replies
// and the link go before the loop they run on, and the folder with the socket goes last.
class RpcCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer has to exist before connect_ipc looks in the folder, or there would be nothing
        // to connect to.
        peer = std::make_unique<IpcPeer>(dir.folder() + "discord-ipc-0");
        auto connected = loop.run(discord::link::connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
        ASSERT_TRUE(connected) << connected.error().chain();
        // The optional stays empty until this point because a Transport only comes out of a
        // successful connect.
        link.emplace(std::move(*connected));
        // The handshake is taken off here, after connect_ipc has returned, so the first frame a
        // test reads is its own command.
        peer->accept();
        (void)peer->read_frame();  // the handshake
    }

    // Starts a command; the peer sees it with read_command().
    std::future<std::optional<base::Result<json>>> start(json payload, std::chrono::milliseconds deadline = 5s) {
        // The command works on the fixture's link and pending replies, so a test has to finish it
        // before the fixture goes away.
        return loop.start(send_command(*link, pending, std::move(payload), deadline));
    }
    json read_command() { return json::parse(peer->read_frame().payload); }
    // Opcode 1 carries the JSON messages in both directions; the close frame further down uses 2.
    void reply(const json& message) { peer->write_frame(1, message.dump()); }
    // Blocks until the command has ended. A future gives its value once, so call this once for
    // each start.
    static base::Result<json> finish(std::future<std::optional<base::Result<json>>>& f) { return std::move(*f.get()); }

    TempFolder dir;
    Loop loop;
    std::unique_ptr<IpcPeer> peer;
    std::optional<discord::link::Transport> link;
    PendingReplies pending;
};

// The caller's nonce "stale" must be replaced, as replies are matched by nonce and a reused one
// could pick up the wrong reply. The pattern is a version 4 UUID: the third group starts with 4
// and the fourth with 8, 9, a or b.
TEST_F(RpcCommand, EnvelopeIsCompactSortedWithAFreshNonce) {
    auto f = start({{"nonce", "stale"}, {"cmd", "SUBSCRIBE"}, {"evt", "VOICE_CHANNEL_SELECT"}, {"args", json::object()}});
    discord::link::Frame sent = peer->read_frame();
    json command = json::parse(sent.payload);
    const std::string nonce = command["nonce"];
    EXPECT_TRUE(std::regex_match(nonce, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << nonce;
    // Comparing the raw text rather than parsed JSON is what pins the key order and the lack of
    // spaces.
    EXPECT_EQ(sent.payload, R"({"args":{},"cmd":"SUBSCRIBE","evt":"VOICE_CHANNEL_SELECT","nonce":")" + nonce + R"("})");
    // The entry is there while the command waits, since the nonce is the only link between a reply
    // and its command. Once the reply has come, the map must be empty again.
    EXPECT_TRUE(pending.contains(nonce));
    reply({{"cmd", "SUBSCRIBE"}, {"data", {{"evt", "VOICE_CHANNEL_SELECT"}}}, {"evt", nullptr}, {"nonce", nonce}});
    auto result = finish(f);
    ASSERT_TRUE(result) << result.error().chain();
    // The caller gets only the value of "data", without the envelope around it.
    EXPECT_EQ(*result, (json{{"evt", "VOICE_CHANNEL_SELECT"}}));
    EXPECT_TRUE(pending.empty());

    auto second = start({{"cmd", "SUBSCRIBE"}, {"args", json::object()}});
    EXPECT_NE(read_command()["nonce"], nonce);
    // Closing the link ends the second command at once, so the test need not sit out its 5 s
    // deadline.
    peer->close();
    (void)finish(second);
}

// The reply as Discord sends it (its nonce is filled in), and what the command gives.
struct ReplyCase {
    // googletest builds the test name from this, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    // Has no nonce, because that is made anew for each command and is known only after the command
    // was sent.
    json reply;
    std::string result;  // the data as JSON, or "error: " + plain text
};

class RpcReplies : public RpcCommand, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RpcReplies, BecomeDataOrErrorText) {
    auto f = start({{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"args", json::object()}});
    json message = GetParam().reply;
    // Without the command's own nonce the reply would be queued as somebody else's message and the
    // command would run into its deadline.
    message["nonce"] = read_command()["nonce"];
    reply(message);
    auto result = finish(f);
    EXPECT_EQ(result ? result->dump() : "error: " + result.error().plain(), GetParam().result);
}

// A reply without "data" succeeds with JSON null. In an ERROR reply a code that is not a
// non-negative whole number, here -1 and 4.5, is reported as 0, and a message that is no string,
// here 7, becomes "unknown RPC error".
INSTANTIATE_TEST_SUITE_P(
    Cases, RpcReplies,
    ::testing::Values(
        ReplyCase{"Data", {{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"data", {{"id", "1"}}}, {"evt", nullptr}},
                  R"({"id":"1"})"},
        ReplyCase{"NoDataIsNull", {{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"evt", nullptr}}, "null"},
        ReplyCase{"ErrorWithCodeAndMessage",
                  {{"evt", "ERROR"}, {"data", {{"code", 4006}, {"message", "Not authenticated or invalid scope"}}}},
                  "error: Discord RPC error 4006: Not authenticated or invalid scope"},
        ReplyCase{"ErrorWithoutData", {{"evt", "ERROR"}}, "error: Discord RPC error 0: unknown RPC error"},
        ReplyCase{"ErrorWithNegativeCode", {{"evt", "ERROR"}, {"data", {{"code", -1}, {"message", "m"}}}},
                  "error: Discord RPC error 0: m"},
        ReplyCase{"ErrorWithFractionalCodeAndNoText", {{"evt", "ERROR"}, {"data", {{"code", 4.5}, {"message", 7}}}},
                  "error: Discord RPC error 0: unknown RPC error"}),
    [](const auto& info) { return info.param.name; });

// Discord pushes events at any time: everything but the awaited reply waits,
// in arrival order behind what was queued before, for the event loop, which
// also routes the reply to another command (a volume change) from there.
TEST_F(RpcCommand, WhileWaitingEveryOtherMessageIsKeptInOrderForTheLoop) {
    auto [other_slot, other_receiver] = make_reply_slot();
    // Registers a second command that is waiting at the same time, so its reply has an owner but
    // is not the one awaited below.
    pending.emplace("other-nonce", PendingReply{"SET_USER_VOICE_SETTINGS", std::move(other_slot)});
    discord::link::Transport& t = *link;
    // Queued before the command starts, to show that later messages are appended and do not
    // replace or overtake it.
    t.pending.push_back(json{{"evt", "ALREADY_QUEUED"}});

    auto f = start({{"cmd", "AUTHENTICATE"}, {"args", {{"access_token", "t"}}}});
    const std::string nonce = read_command()["nonce"];
    const json start1{{"cmd", "DISPATCH"}, {"evt", "SPEAKING_START"}, {"data", {{"user_id", "1"}}}};
    const json update3{{"cmd", "DISPATCH"}, {"evt", "VOICE_STATE_UPDATE"}, {"data", {{"user", {{"id", "3"}}}}}};
    const json select{{"cmd", "DISPATCH"}, {"evt", "VOICE_CHANNEL_SELECT"}, {"data", {{"channel_id", "7"}}}};
    const json volume{{"cmd", "SET_USER_VOICE_SETTINGS"}, {"data", {{"volume", 55}}}, {"evt", nullptr}, {"nonce", "other-nonce"}};
    const json revoked{{"cmd", "DISPATCH"}, {"evt", "ERROR"}, {"data", {{"code", 4009}, {"message", "Invalid token"}}}};
    for (const json& m : {start1, update3, select, volume, revoked}) reply(m);
    // The awaited reply goes out last, so the command has to read past five other messages to find
    // it.
    reply({{"cmd", "AUTHENTICATE"}, {"data", {{"user", {{"id", "9"}}}}}, {"evt", nullptr}, {"nonce", nonce}});
    auto result = finish(f);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(*result, (json{{"user", {{"id", "9"}}}}));

    // The awaited reply itself is not in the queue. The volume reply is, at index 4, and was not
    // handed over during the wait.
    EXPECT_THAT(t.pending, ElementsAre(json{{"evt", "ALREADY_QUEUED"}}, start1, update3, select, volume, revoked));
    ASSERT_TRUE(pending.contains("other-nonce")) << "the loop routes it when its turn comes";
    // Routing returns the name of the command the reply belongs to and passes the data to that
    // command's slot.
    EXPECT_EQ(route_reply(pending, t.pending[4]), "SET_USER_VOICE_SETTINGS");
    auto other = loop.run([](ReplyReceiver& r) -> boost::asio::awaitable<std::optional<ReplyOutcome>> {
        // With as_tuple a closed channel comes back as an error code and does not throw.
        auto [ec, v] = co_await r.receive(boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return v;
    }(other_receiver));
    ASSERT_TRUE(other && *other);
    EXPECT_EQ(**other, (json{{"volume", 55}}));
}

TEST_F(RpcCommand, TimeoutsNameTheCommandAndTheLateReplyStillFindsItsEntry) {
    struct Case {
        json payload;
        std::string text;
    };
    // AUTHORIZE waits for a person, so its text tells them what to do. The last payload has no
    // "cmd", and the text then says just "command".
    const std::vector<Case> cases{
        {{{"cmd", "AUTHORIZE"}, {"args", {{"client_id", "123"}, {"scopes", {"rpc"}}}}},
         "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, then click "
         "Connect again."},
        {{{"cmd", "AUTHENTICATE"}, {"args", {{"access_token", "t"}}}},
         "Timed out waiting for Discord to respond to AUTHENTICATE"},
        {{{"args", json::object()}}, "Timed out waiting for Discord to respond to command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Nothing is answered within the 30 ms, so each row ends by its deadline.
        auto f = start(c.payload, 30ms);
        const std::string nonce = read_command()["nonce"];
        auto result = finish(f);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().plain(), c.text);
        // A timeout leaves the entry in place; removing it would make the late reply look like an
        // event nobody asked for.
        ASSERT_TRUE(pending.contains(nonce));

        // The late ERROR reply is matched (so it is not taken for an unsolicited one) and the entry goes.
        reply({{"evt", "ERROR"}, {"data", {{"code", 4009}, {"message", "Invalid token"}}}, {"nonce", nonce}});
        // No command is reading the link any more, so the test takes the late reply off itself, as
        // the event loop would.
        auto late = loop.run(discord::link::next_message(*link));
        ASSERT_TRUE(late && late->is_message());
        EXPECT_TRUE(route_reply(pending, late->value));
        EXPECT_FALSE(pending.contains(nonce));
        // Routing used up the entry, so the same message finds no owner the second time.
        EXPECT_FALSE(route_reply(pending, late->value));
    }
}

TEST_F(RpcCommand, FailuresCarryTheirContext) {
    // An array cannot take a nonce. It is refused before an entry is made, which is why the map is
    // still empty.
    auto not_object = loop.run(send_command(*link, pending, json::array({1}), 1s));
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error().plain(), "payload must be an object");
    EXPECT_TRUE(pending.empty());

    auto f = start({{"cmd", "AUTHENTICATE"}, {"args", json::object()}});
    (void)read_command();
    // Opcode 2 is a close frame: Discord says why it hangs up, and that reason must reach the
    // waiting command although the socket is still open.
    peer->write_frame(2, R"({"code":4000,"message":"Invalid Client ID"})");
    auto closed = finish(f);
    ASSERT_FALSE(closed);
    // The chain runs from the outermost context to the cause, so the step that failed comes first
    // and the raw close code last.
    EXPECT_EQ(closed.error().chain(),
              "reading RPC reply: Invalid Client ID. Check the value in Settings.: Discord closed the IPC connection "
              "(close code 4000: Invalid Client ID)");

    peer->close();
    base::Result<json> unsent = json();
    // A write may still succeed just after the other side has closed, so the command is repeated
    // until one fails, at most 50 times with 10 ms each. Starting from a successful value is what
    // lets the loop begin.
    for (int i = 0; i < 50 && unsent; ++i)
        unsent = loop.run(send_command(*link, pending, {{"cmd", "SUBSCRIBE"}, {"args", json::object()}}, 10ms));
    ASSERT_FALSE(unsent);
    EXPECT_THAT(unsent.error().chain(), ::testing::StartsWith("sending RPC command: sending Discord IPC frame: "));
}

// A rejected token is told by Discord's error code, never by words or
// digits somewhere in the message.
TEST(RpcTexts, ErrorEventsAndTokenRejections) {
    EXPECT_TRUE(is_error_event({{"evt", "ERROR"}}));
    // The event name is compared exactly, including case, and only in "evt".
    EXPECT_FALSE(is_error_event({{"evt", "error"}}));
    EXPECT_FALSE(is_error_event({{"cmd", "ERROR"}}));

    struct Case {
        json data;
        bool rejected;
    };
    // Only the numeric codes 4009 and 4010 count. The row with 4006 has both numbers in its
    // message and the row with "4009" has the code as a string, and neither is a rejection.
    for (const Case& c : std::vector<Case>{
             {{{"code", 4009}, {"message", "whatever"}}, true},
             {{{"code", 4010}, {"message", "Unknown user"}}, true},
             {{{"code", 5000}, {"message", "Invalid token"}}, false},
             {{{"code", 4005}, {"message", "Unknown voice channel 840101"}}, false},
             {{{"code", 4006}, {"message", "4009 4010"}}, false},
             {{{"code", "4009"}, {"message", "Invalid token"}}, false},
             {{{"message", "Invalid token"}}, false},
         }) {
        const json message{{"evt", "ERROR"}, {"data", c.data}};
        RpcError error = parse_rpc_error(message);
        EXPECT_EQ(error.rejects_token(), c.rejected) << c.data.dump();
        // Callers that see only the base error decide by its kind, so the kind has to agree with
        // rejects_token().
        EXPECT_EQ(error.error().kind() == base::ErrorKind::token_rejected, c.rejected) << c.data.dump();
        EXPECT_EQ(error.error().plain(), rpc_error_text(message));
    }
}

// A peer that floods events while a reply is awaited: the queue stops at its
// bound and the link is given up, for the waiting command and every later read.
TEST_F(RpcCommand, EventsQueuedWhileWaitingAreBounded) {
    auto f = start({{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"args", json::object()}});
    (void)read_command();
    const std::string speaking =
        discord::link::encode_frame(1, R"({"cmd":"DISPATCH","data":{"user_id":"1"},"evt":"SPEAKING_START","nonce":null})");
    std::string flood;
    // The loop includes the bound itself, so it builds one event more than the queue may hold, and
    // that last one breaks the link.
    for (std::size_t i = 0; i <= discord::link::max_pending_messages; ++i) flood += speaking;
    peer->write(flood);
    const std::string text = "Discord sent more than " + std::to_string(discord::link::max_pending_messages) +
                             " events while Parlo waited for one reply.";
    auto result = finish(f);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().plain(), text);
    EXPECT_TRUE(link->pending.empty()) << "what was queued is dropped with the link";
    // A later read gives the same text, so the reason for giving up stays with the link after the
    // queue is gone.
    auto next = loop.run(discord::link::next_message(*link, discord::link::Clock::now() + 1s));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().plain(), text);
}

TEST(RpcWithSimulator, RejectedCommandAndALateReply) {
    parlo::testing::DiscordSim sim;
    Loop loop;
    auto connected = loop.run(discord::link::connect_ipc("123", parlo::testing::ipc_only(sim.ipc_dir() + "/")));
    ASSERT_TRUE(connected) << connected.error().chain();
    discord::link::Transport& t = *connected;
    // READY is taken off first, so that the command below does not set it aside as an unrelated
    // message.
    auto ready = loop.run(discord::link::next_message(t));
    ASSERT_TRUE(ready && ready->is_message());
    EXPECT_EQ(ready->value["evt"], "READY");

    PendingReplies pending;
    auto rejected =
        loop.run(send_command(t, pending, {{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"args", json::object()}}, 5s));
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().plain(), "Discord RPC error 4006: Not authenticated or invalid scope");

    // The reply is held for 300 ms and the command gives up after 50 ms, so the reply is still on
    // its way when the timeout is reported. The read below allows 5 s for it.
    sim.command({{"cmd", "rule"}, {"match", "AUTHENTICATE"}, {"action", "delay"}, {"delay_ms", 300}});
    sim.command({{"cmd", "issue_token"}, {"access_token", "tok"}});
    auto late = loop.run(send_command(t, pending, {{"cmd", "AUTHENTICATE"}, {"args", {{"access_token", "tok"}}}}, 50ms));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().plain(), "Timed out waiting for Discord to respond to AUTHENTICATE");
    // The one entry left is the timed-out AUTHENTICATE; the refused command before it removed its
    // own.
    EXPECT_EQ(pending.size(), 1u);
    auto arrived = loop.run(discord::link::next_message(t, discord::link::Clock::now() + 5s));
    ASSERT_TRUE(arrived && arrived->is_message());
    EXPECT_TRUE(route_reply(pending, arrived->value));
    EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace parlo::discord::rpc

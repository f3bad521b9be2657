// What Discord says when it closes a link reaches the user in the same words
// on both links: the IPC CLOSE frame (an in-test peer) and the WebSocket close
// frame (the simulator). The code and Discord's own reason go to the log only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discord/link/close_codes.hpp"
#include "discord/link/websocket_link.hpp"
#include "support/discord_sim.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

using parlo::testing::DiscordSim;
using parlo::testing::DiscordSimOptions;
using parlo::testing::IpcPeer;
using parlo::testing::Loop;
using parlo::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs one table of close codes through both links and checks every resulting read error with the
// same function, so the wording cannot differ between IPC and WebSocket. Each row gets its own
// peer or simulator, loop and link, because a close ends the connection. The WebSocket test has to
// take the ready message first, or the read under test would return that instead of the close.
struct CloseRow {
    int code;
    std::string reason;
    std::string shown;
    base::ErrorKind kind;
};

// The first two values go out on the wire, the last two must come back. Code 4002 with "Rate
// limited" has to become the sentence about waiting and the kind rate_limited.
const std::vector<CloseRow> close_rows{
    {4000, "Invalid Client ID", "Invalid Client ID. Check the value in Settings.", base::ErrorKind::client_id_refused},
    {4001, "Invalid Origin",
     "Invalid origin. The app will try Discord IPC first (no RPC Origin needed). If you're on WebSocket fallback, the "
     "official Discord app may have rejected Origin https://localhost.",
     base::ErrorKind::origin_refused},
    {4002, "Rate limited", "Discord rate-limited the RPC connection. Wait a moment and try again.",
     base::ErrorKind::rate_limited},
    {4003, "Token revoked", "The access token was revoked. Use Re-authorize in Settings.",
     base::ErrorKind::token_revoked},
};

// A failed ASSERT_FALSE leaves only this function, so the caller goes on to its next step. The
// plain text is checked for the absence of the code but not of the reason, since the sentence for
// 4000 begins with its reason.
void expect_row(const base::Result<Received>& read, const CloseRow& row) {
    ASSERT_FALSE(read);
    const base::Error& e = read.error();
    EXPECT_EQ(e.plain(), row.shown);
    EXPECT_EQ(e.kind(), row.kind);
    EXPECT_TRUE(is_close_code_kind(e.kind()));
    EXPECT_THAT(e.chain(), HasSubstr(std::to_string(row.code)));
    EXPECT_THAT(e.chain(), HasSubstr(row.reason));
    EXPECT_THAT(e.plain(), Not(HasSubstr(std::to_string(row.code))));
}

TEST(CloseCodes, IpcCloseFrameGivesTheSentenceOfItsCode) {
    for (const CloseRow& row : close_rows) {
        SCOPED_TRACE(row.code);
        TempFolder dir;
        Loop loop;
        IpcPeer peer(dir.folder() + "discord-ipc-0");
        auto link = loop.run(connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
        ASSERT_TRUE(link) << link.error().chain();
        // The connection has been waiting in the listening socket's queue, which is why
        // connect_ipc could finish before this call.
        peer.accept();
        (void)peer.read_frame();
        peer.write_frame(2, nlohmann::json{{"code", row.code}, {"message", row.reason}}.dump());
        expect_row(loop.run(read_message(*link)), row);
    }
}

TEST(CloseCodes, WebSocketCloseFrameGivesTheSentenceOfItsCode) {
    for (const CloseRow& row : close_rows) {
        SCOPED_TRACE(row.code);
        DiscordSimOptions o;
        o.ipc = false;
        // Port 0 lets the system pick a free port, so the real number has to be asked of the
        // simulator below.
        o.ws_ports = {"0"};
        DiscordSim sim(o);
        Loop loop;
        ConnectOptions options;
        options.ipc_folders = {};
        options.ws_first_port = static_cast<std::uint16_t>(sim.ws_port());
        options.ws_port_count = 1;
        auto link = loop.run(connect_websocket("123", options));
        ASSERT_TRUE(link) << link.error().chain();
        auto ready = loop.run(read_message(*link));
        ASSERT_TRUE(ready && ready->is_message());
        sim.command({{"cmd", "close"}, {"code", row.code}, {"message", row.reason}});
        expect_row(loop.run(read_message(*link)), row);
        // The code is reported by one read only; a further read still fails, but with the general
        // sentence.
        auto after = loop.run(read_message(*link));
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error().plain(), "Discord closed the WebSocket connection");
    }
}

}  // namespace
}  // namespace parlo::discord::link

#pragma once
// One RPC session: find Discord, wait for READY, sign in, follow the voice
// channel and serve volume changes until the link fails, Discord rejects the
// token, or the RPC task drops the session (cancels the coroutine).
#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "discord/auth/oauth.hpp"
#include "discord/link/transport.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/session/retry_pacing.hpp"

namespace parlo::discord::session {

// The waits of a session. The defaults are the program's; tests shorten them.
struct SessionTimings {
    std::chrono::milliseconds ready{15000};      // READY after connecting, in total
    std::chrono::milliseconds read_tick{30000};  // one read of the event loop
    std::chrono::milliseconds authorize{120000};  // the user's approval in Discord
    std::chrono::milliseconds command{12000};     // every other awaited command
    RetryWaits rate_limited;                      // automatic attempts after Discord asked to slow down
};

// Where the task looks for Discord and its token endpoints, and its waits.
// Only tests change the defaults.
struct RpcTaskOptions {
    discord::link::ConnectOptions connect;
    discord::auth::TokenEndpoints tokens;
    SessionTimings timings;
};

inline constexpr std::string_view no_credentials_text =
    "Add your Discord application Client ID and Client Secret in Settings, then connect.";

// How a session ended. Success means Discord rejected the token and a fresh
// authorization is needed; any other end is an error.
struct SessionOutcome {
    base::Status result;
    // The error came from signing in, after Discord was found: an approval
    // declined or not given, a token the endpoints would not give, a stored
    // token that could not be used. Only the user's next action tries again.
    bool sign_in_failed = false;
    // The session had signed in before it ended.
    bool signed_in = false;
};

// Runs one session. A healthy session runs until it is cancelled; cancelling
// abandons whatever it awaits at once and sends nothing more.
boost::asio::awaitable<SessionOutcome> run_session(discord::overlay::SessionHost& host, const RpcTaskOptions& options,
                                                   bool reauthorize);

}  // namespace parlo::discord::session

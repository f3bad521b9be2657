#include "discord/session/user_text.hpp"

#include <gtest/gtest.h>

namespace parlo::discord::session {
namespace {

base::Error chain(std::initializer_list<const char*> messages) {
    // Outermost first.
    std::vector<const char*> inner_first(messages.begin(), messages.end());
    base::Error e(inner_first.back());
    for (auto it = inner_first.rbegin() + 1; it != inner_first.rend(); ++it) e = base::Error(*it, std::move(e));
    return e;
}

TEST(UserText, OneSentenceForAPerson) {
    struct Case {
        base::Error error;
        const char* shown;
    };
    const Case cases[] = {
        // A sentence of its own is shown as it stands.
        {chain({"Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, then "
                "click Connect again.",
                "nothing"}),
         "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, then click "
         "Connect again."},
        {chain({"Discord AUTHORIZE did not return a code (was the request declined?)"}),
         "Discord AUTHORIZE did not return a code (was the request declined?)"},
        // A step gives way to its cause, made a sentence.
        {chain({"exchanging the Discord authorization code for a token", "parsing token JSON",
                "unexpected end of input at byte 0"}),
         "Unexpected end of input at byte 0."},
        // The link's own words name its socket: not shown.
        {chain({"reading RPC reply", "reading Discord IPC frame from /tmp/x/discord-ipc-0", "End of file"}),
         "Lost the connection to Discord."},
        {chain({"sending RPC command", "Broken pipe"}), "Lost the connection to Discord."},
        // The sign-in service that could not be reached, and why.
        {chain({"exchanging the Discord authorization code for a token", "could not reach the sign-in service at example.org",
                "curl", "Couldn't resolve host name"}),
         "Could not reach the sign-in service at example.org: Couldn't resolve host name."},
        {base::Error(""), "Something went wrong."},
    };
    for (const auto& c : cases) EXPECT_EQ(user_text(c.error), c.shown) << c.error.chain();
}

}  // namespace
}  // namespace parlo::discord::session

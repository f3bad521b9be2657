/*
 * Runs the Discord sign-in from its first command to the saved token, with a fake answering the
 * commands and an HTTPS peer in the test acting as token endpoint. Most of it is one table: a row
 * scripts the answers and lists the outcome, commands, token requests, saved token, log lines and
 * status texts that must follow. The peer and the log observer serve all rows, so a row skips
 * earlier requests and clears the log before it starts; folder, host and commands are new for
 * each. The other tests cover reading the user from a reply, telling scope refusals apart, and a
 * token that cannot be saved.
 */
#include "discord/auth/sign_in.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "base/ids_and_time.hpp"
#include "discord/rpc/rpc.hpp"
#include "fakes.hpp"
#include "https_peer.hpp"
#include "logging/log.hpp"
#include "support/loop_and_log.hpp"
#include "storage/settings_store.hpp"
#include "support/temp_folder.hpp"

namespace parlo::discord::auth {
namespace {

using nlohmann::json;
using storage::TokenSet;
using testing::HttpAnswer;
using testing::HttpRequest;

// Kept at file level because rows of the flow table hold c_str() pointers into this text and into
// no_answer, so both must outlive the table.
const std::string timeout_text =
    "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, then click "
    "Connect again.";
const std::string scope_error = "Discord RPC error 5000: OAuth2 Error: invalid_scope: rpc.voice.read is private";
// Discord's ERROR reply to AUTHORIZE.
std::unexpected<base::Error> refusal(const std::string& text) {
    // The kind marks the error as an answer Discord gave. The same text without it, as
    // base::fail(text) makes it, counts as a failure on the way and not as a refusal.
    return base::fail(base::Error(text, base::ErrorKind::rpc_refused));
}
// Used without the refusal kind: silence says nothing about the token, so the stored one has to
// survive it.
const std::string no_answer = "Timed out waiting for Discord to respond to AUTHENTICATE";
// Written as the log observer below records it, with the level letter in front.
const std::string busy =
    "W token refresh failed: Discord token endpoint returned 503 Service Unavailable: temporarily_unavailable.";

// A null pointer becomes an explicit JSON null and not an absent key.
json user_reply(const char* global_name, const char* username) {
    json user{{"id", "42"}, {"username", username}};
    user["global_name"] = global_name != nullptr ? json(global_name) : json(nullptr);
    return json{{"user", user}, {"scopes", {"rpc"}}};
}

// The token endpoint: refresh tokens "r-good" and "r2" work, "r-busy" meets
// an endpoint in trouble, "r-client" a secret it does not know; codes
// "c-good" work, code "c-redirect" needs the redirect URI, "c-never" never
// works.
HttpAnswer token_endpoint(const HttpRequest& req) {
    // Looks for plain substrings in the form body, so the tokens and codes used here must not
    // contain one another.
    auto has = [&](std::string_view s) { return req.body.find(s) != std::string::npos; };
    if (has("grant_type=refresh_token")) {
        // The answer carries a new refresh token, r2, along with the access token.
        if (has("refresh_token=r-good")) return {200, R"({"access_token":"a-refreshed","refresh_token":"r2","expires_in":3600})", {}};
        // A 503 is trouble at the endpoint, not a verdict on the token, so the sign-in must keep
        // what is stored.
        if (has("refresh_token=r-busy")) return {503, R"({"error":"temporarily_unavailable"})", {}};
        // A refused secret counts as a refused refresh, and the stored token is deleted as with
        // invalid_grant.
        if (has("refresh_token=r-client")) return {401, R"({"error":"invalid_client"})", {}};
        // Reached by "r-bad", and by any other refresh token not named above.
        return {400, R"({"error":"invalid_grant"})", {}};
    }
    if (has("code=c-good")) return {200, R"({"access_token":"a-new","refresh_token":"r-new","expires_in":3600})", {}};
    // This answer has no expires_in, so the exchange also has to work when no lifetime is given.
    if (has("code=c-redirect") && has("redirect_uri=")) return {200, R"({"access_token":"a-new","refresh_token":"r-new"})", {}};
    // The description names redirect_uri, and that makes the sign-in try once more with it.
    // "c-never" gets this answer both times, which shows that there is no third try.
    if (has("code=c-redirect") || has("code=c-never"))
        return {400, R"({"error":"invalid_request","error_description":"Missing redirect_uri"})", {}};
    // Reached by "c-bad". The refusal has nothing to do with the redirect URI, so the exchange is
    // not repeated.
    return {400, R"({"error":"invalid_grant","error_description":"Invalid code."})", {}};
}

// Rows fill these fields by position. The last three have defaults so that most rows can leave
// them out; a new field belongs at the end with a default too, or the existing rows would shift.
struct Flow {
    const char* name;
    // Without a value no token file is written, as on a first sign-in.
    std::optional<storage::TokenSet> stored;
    // Asks for approval first even though a stored token could work; that token is then used only
    // if the approval fails.
    bool reauthorize = false;
    // A token that is neither here nor in lost_tokens is answered with the row's refusal.
    std::vector<std::string> live_tokens;    // tokens AUTHENTICATE accepts
    // Read with at(), so a prompt more than the row lists throws and cannot pass unnoticed.
    std::vector<base::Result<json>> authorize;     // answers to AUTHORIZE, in order
    // A name is followed by " kept after: " and an error text when a new approval failed but the
    // stored token still signed in.
    const char* result;                      // "name:<name>" or the error's plain text
    std::vector<std::string> commands;       // AUTHENTICATE <token> / AUTHORIZE <scopes>
    std::vector<std::string> grants;         // refresh <token> / code <code>[+redirect]
    const char* token_after;                 // access token in token.json afterwards, or "none"
    std::vector<std::string> logs;           // log lines of the flow, level and start
    std::vector<std::string> statuses = {};  // status texts set
    std::vector<std::string> lost_tokens = {};  // tokens whose AUTHENTICATE gets no answer
    discord::rpc::RpcError refusal = {4009, "Invalid token"};  // Discord's answer to any other token
};

// An expiry 10 s ago makes the sign-in refresh before its first AUTHENTICATE, while one 3600 s
// ahead has the token offered as it is. Both are worked out once, when the table is built.
std::uint64_t past() { return base::unix_now() - 10; }
std::uint64_t future() { return base::unix_now() + 3600; }

base::Result<json> code(const char* c) { return json{{"code", c}}; }

const std::string access_denied = "OAuth2 Error: access_denied: The resource owner or authorization server denied the request";
// Cancelling has the same code, 5000, as a scope refusal. Only the text tells them apart, and this
// one must not lead to a second prompt with fewer scopes.
base::Result<json> cancelled() { return fail(discord::rpc::RpcError{5000, access_denied}.error()); }

// To trace a row, take "refused stored token, refresh fails too". The token a-old has not expired,
// so it is sent first; it is not live and gets 4009. The refresh with r-bad gets a 400, so Discord
// is asked for approval, the code c-good is exchanged for a-new, and a-new is saved and accepted.
TEST(SignIn, EachPathThroughTheStoredTokenApprovalAndExchange) {
    // Set as status when the prompt opens. It must match the sign-in's text exactly, down to the
    // single ellipsis character.
    const std::string approve = "Waiting for you to approve in Discord…";
    const std::string retry =
        "Discord rejected the rpc.voice.read scope (it's private beta). Retrying with rpc and identify only…";
    // An expired token is refreshed before use and a refused one after, at most once each. That is
    // why r-busy is asked twice when the token is both expired and refused, while r-client is
    // asked once: its refusal deleted the token. Only the refresh before use logs "token refresh
    // failed"; after a refusal the AUTHENTICATE warning stands alone. In a re-approval the order
    // turns round: approval comes first, and if it fails the stored token is tried without a
    // second prompt.
    const std::vector<Flow> flows = {
        {"stored token that still works", storage::TokenSet{"a-old", "r-good", future()}, false, {"a-old"}, {}, "name:Glob",
         {"AUTHENTICATE a-old"}, {}, "a-old", {}},
        {"expiry 0 is never refreshed", storage::TokenSet{"a-old", "r-good", 0}, false, {"a-old"}, {}, "name:Glob",
         {"AUTHENTICATE a-old"}, {}, "a-old", {}},
        {"expired token is refreshed, saved and used", storage::TokenSet{"a-old", "r-good", past()}, false, {"a-refreshed"}, {},
         "name:Glob", {"AUTHENTICATE a-refreshed"}, {"refresh r-good"}, "a-refreshed", {}},
        {"failed refresh deletes the file, the old token is still tried", storage::TokenSet{"a-old", "r-bad", past()}, false,
         {"a-old"}, {}, "name:Glob", {"AUTHENTICATE a-old"}, {"refresh r-bad"}, "none",
         {"W token refresh failed: Discord token endpoint returned 400 Bad Request: invalid_grant."}},
        {"expired without refresh token is still sent, then approval", storage::TokenSet{"a-old", "", past()}, false, {"a-new"},
         {code("c-good")}, "name:Glob", {"AUTHENTICATE a-old", "AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"},
         {"code c-good"}, "a-new",
         {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token",
          "I token exchange succeeded without redirect_uri"},
         {approve}},
        {"refused stored token repaired by one refresh", storage::TokenSet{"a-old", "r-good", future()}, false, {"a-refreshed"},
         {}, "name:Glob", {"AUTHENTICATE a-old", "AUTHENTICATE a-refreshed"}, {"refresh r-good"}, "a-refreshed",
         {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token"}},
        {"refused stored token, refresh fails too", storage::TokenSet{"a-old", "r-bad", future()}, false, {"a-new"},
         {code("c-good")}, "name:Glob", {"AUTHENTICATE a-old", "AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"},
         {"refresh r-bad", "code c-good"}, "a-new",
         {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token",
          "I token exchange succeeded without redirect_uri"},
         {approve}},
        {"empty stored access token without refresh token goes straight to approval", storage::TokenSet{"", "", 0}, false, {"a-new"},
         {code("c-good")}, "name:Glob", {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"}, {"code c-good"},
         "a-new", {"I token exchange succeeded without redirect_uri"}, {approve}},
        {"reauthorize ignores the stored token", storage::TokenSet{"a-old", "r-good", future()}, true, {"a-old", "a-new"},
         {code("c-good")}, "name:Glob", {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"}, {"code c-good"},
         "a-new", {"I token exchange succeeded without redirect_uri"}, {approve}},
        {"scope refused, the reduced list is approved", std::nullopt, false, {"a-new"},
         {refusal(scope_error), code("c-good")}, "name:Glob",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHORIZE rpc,identify", "AUTHENTICATE a-new"}, {"code c-good"}, "a-new",
         {"W rpc.voice.read rejected (" + scope_error + "); retrying without that scope",
          "I token exchange succeeded without redirect_uri"},
         {approve, retry}},
        {"scopes refused twice", std::nullopt, false, {}, {refusal(scope_error), refusal("Discord RPC error 5000: invalid_scope")},
         "Discord rejected the RPC scopes. rpc.voice.read is private beta — if you aren't the app owner, add your "
         "Discord account as an App Tester in the Developer Portal, then try Connect again. (Discord RPC error 5000: "
         "invalid_scope)",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHORIZE rpc,identify"}, {}, "none",
         {"W rpc.voice.read rejected (" + scope_error + "); retrying without that scope"}, {approve, retry}},
        {"approval timeout is no scope refusal", std::nullopt, false, {}, {base::fail(timeout_text)}, timeout_text.c_str(),
         {"AUTHORIZE rpc,rpc.voice.read,identify"}, {}, "none", {}, {approve}},
        {"declined: no code", std::nullopt, false, {}, {json::object()},
         "Discord AUTHORIZE did not return a code (was the request declined?)", {"AUTHORIZE rpc,rpc.voice.read,identify"},
         {}, "none", {}, {approve}},
        {"exchange retried with the redirect URI", std::nullopt, false, {"a-new"}, {code("c-redirect")}, "name:Glob",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"}, {"code c-redirect", "code c-redirect+redirect"},
         "a-new", {"I token exchange without redirect_uri was rejected; retrying with http://localhost"}, {approve}},
        {"exchange refused with and without the redirect URI", std::nullopt, false, {}, {code("c-never")},
         "exchanging the Discord authorization code for a token", {"AUTHORIZE rpc,rpc.voice.read,identify"},
         {"code c-never", "code c-never+redirect"}, "none",
         {"I token exchange without redirect_uri was rejected; retrying with http://localhost"}, {approve}},
        {"exchange refused for another reason", std::nullopt, false, {}, {code("c-bad")},
         "exchanging the Discord authorization code for a token", {"AUTHORIZE rpc,rpc.voice.read,identify"},
         {"code c-bad"}, "none", {}, {approve}},
        {"the new token is refused", std::nullopt, false, {}, {code("c-good")}, "Discord RPC error 4009: Invalid token",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"}, {"code c-good"}, "a-new",
         {"I token exchange succeeded without redirect_uri"}, {approve}},
        // Only a refusal costs the stored token: no answer, a lost link or an
        // endpoint in trouble end the session and keep it for the next try.
        {"no answer to AUTHENTICATE keeps the token", storage::TokenSet{"a-old", "r-good", future()}, false, {}, {},
         no_answer.c_str(), {"AUTHENTICATE a-old"}, {}, "a-old",
         {"W authenticate with stored token failed: " + no_answer}, {}, {"a-old"}},
        {"expired token, endpoint in trouble: kept and still offered", storage::TokenSet{"a-old", "r-busy", past()}, false,
         {"a-old"}, {}, "name:Glob", {"AUTHENTICATE a-old"}, {"refresh r-busy"}, "a-old", {busy}},
        {"expired token, endpoint in trouble, Discord refuses it: kept", storage::TokenSet{"a-old", "r-busy", past()}, false, {},
         {}, "Discord token endpoint returned 503 Service Unavailable: temporarily_unavailable.", {"AUTHENTICATE a-old"},
         {"refresh r-busy", "refresh r-busy"}, "a-old",
         {busy, "W authenticate with stored token failed: Discord RPC error 4009: Invalid token"}},
        {"expired token, secret refused: deleted, refresh not repeated", storage::TokenSet{"a-old", "r-client", past()}, false,
         {"a-new"}, {code("c-good")}, "name:Glob",
         {"AUTHENTICATE a-old", "AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"},
         {"refresh r-client", "code c-good"}, "a-new",
         {"W token refresh failed: Discord token endpoint returned 401 Unauthorized: invalid_client.",
          "W authenticate with stored token failed: Discord RPC error 4009: Invalid token",
          "I token exchange succeeded without redirect_uri"},
         {approve}},
        // Any ERROR Discord answers AUTHENTICATE with counts as its refusal.
        {"other ERROR code to AUTHENTICATE: one refresh repairs it", storage::TokenSet{"a-old", "r-good", future()}, false,
         {"a-refreshed"}, {}, "name:Glob", {"AUTHENTICATE a-old", "AUTHENTICATE a-refreshed"}, {"refresh r-good"},
         "a-refreshed", {"W authenticate with stored token failed: Discord RPC error 4006: Not authenticated"}, {}, {},
         {4006, "Not authenticated"}},
        {"other ERROR code to AUTHENTICATE, refresh refused: approval", storage::TokenSet{"a-old", "r-bad", future()}, false,
         {"a-new"}, {code("c-good")}, "name:Glob",
         {"AUTHENTICATE a-old", "AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-new"},
         {"refresh r-bad", "code c-good"}, "a-new",
         {"W authenticate with stored token failed: Discord RPC error 5000: Unknown Error",
          "I token exchange succeeded without redirect_uri"},
         {approve}, {}, {5000, "Unknown Error"}},
        {"declined in Discord's prompt", std::nullopt, false, {}, {cancelled()},
         "Discord declined the sign-in (you clicked Cancel).", {"AUTHORIZE rpc,rpc.voice.read,identify"}, {}, "none", {},
         {approve}},
        // A new approval that fails leaves the earlier sign-in as it was.
        {"re-approval declined: the stored token signs in", storage::TokenSet{"a-old", "r-good", future()}, true, {"a-old"},
         {cancelled()}, "name:Glob kept after: Discord declined the sign-in (you clicked Cancel).",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-old"}, {}, "a-old", {}, {approve}},
        {"re-approval's exchange refused: the stored token signs in", storage::TokenSet{"a-old", "r-good", future()}, true,
         {"a-old"}, {code("c-bad")}, "name:Glob kept after: exchanging the Discord authorization code for a token",
         {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-old"}, {"code c-bad"}, "a-old", {}, {approve}},
        {"re-approval timed out, stored token refused too: no second prompt", storage::TokenSet{"a-old", "r-bad", future()}, true,
         {}, {base::fail(timeout_text)}, timeout_text.c_str(), {"AUTHORIZE rpc,rpc.voice.read,identify", "AUTHENTICATE a-old"},
         {"refresh r-bad"}, "none", {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token"},
         {approve}},
        {"refused token, endpoint in trouble: kept", storage::TokenSet{"a-old", "r-busy", future()}, false, {}, {},
         "Discord token endpoint returned 503 Service Unavailable: temporarily_unavailable.", {"AUTHENTICATE a-old"},
         {"refresh r-busy"}, "a-old", {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token"}},
        {"refreshed token without an answer stays saved", storage::TokenSet{"a-old", "r-good", future()}, false, {}, {},
         no_answer.c_str(), {"AUTHENTICATE a-old", "AUTHENTICATE a-refreshed"}, {"refresh r-good"}, "a-refreshed",
         {"W authenticate with stored token failed: Discord RPC error 4009: Invalid token"}, {}, {"a-refreshed"}},
    };

    testing::HttpsPeer peer(token_endpoint);
    // Both hosts are the same peer, so its request list catches the exchange whichever route is
    // taken. The CA file lets the client accept the peer's certificate.
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};
    // Guards the log lines, which the observer may add from a thread other than the one that
    // compares them.
    std::mutex log_mu;
    std::vector<std::string> logs;
    logging::set_observer([&](logging::Level level, std::string_view target, std::string_view message) {
        // Lines of other targets are dropped, since each row compares the complete list.
        if (target != "parlo_lib::discord") return;
        std::lock_guard lock(log_mu);
        // Warn becomes "W " and every other level "I ".
        logs.push_back(std::string(level == logging::Level::Warn ? "W " : "I ") + std::string(message));
    });

    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.name);
        testing::TempFolder dir;
        testing::FakeHost host;
        host.dir = dir.path();
        if (flow.stored) {
            // Goes through the real store, so the sign-in loads a file in the form an earlier run
            // would have left.
            ASSERT_TRUE(storage::save_token(host.config_dir(), *flow.stored));
        }
        testing::FakeCommands commands;
        // Counts the prompts, so that the first AUTHORIZE gets the row's first answer and the next
        // one its second.
        std::size_t authorizations = 0;
        // Holds references to this row and its counter, so it must not be called after the
        // iteration ends.
        commands.answer = [&](const json& p) -> base::Result<json> {
            if (p["cmd"] == "AUTHORIZE") return flow.authorize.at(authorizations++);
            std::string token = p["args"]["access_token"];
            // A live token is accepted, a lost one gets no answer, and whatever is left is
            // refused, in that order.
            for (const auto& live : flow.live_tokens)
                if (live == token) return user_reply("Glob", "uname");
            for (const auto& lost : flow.lost_tokens)
                if (lost == token) return base::fail(no_answer);
            return fail(flow.refusal.error());
        };
        // The peer keeps the requests of all rows, so this marks where the present row begins.
        std::size_t requests_before = peer.requests().size();
        {
            // The lock ends with this block. Held across sign_in it would block the observer,
            // which takes the same mutex for each line.
            std::lock_guard lock(log_mu);
            logs.clear();
        }
        SignInContext ctx{host, commands, endpoints};
        // The client secret picks Discord's route; the flow is the same on both.
        auto result = testing::run_coro(sign_in(ctx, flow.reauthorize, "123", "secret"));

        std::string outcome = !result ? result.error().plain() : "name:" + result->name.value_or("-");
        // A sign-in can succeed and still carry an error: the new approval failed and the stored
        // token was used in its place.
        if (result && result->reapproval_failed) outcome += " kept after: " + result->reapproval_failed->plain();
        EXPECT_EQ(outcome, flow.result);
        std::vector<std::string> sent;
        for (const auto& p : commands.sent) {
            // Whatever is not AUTHENTICATE is read as AUTHORIZE, the only other command the flow
            // sends. Its scopes are joined with commas, as in "rpc,identify".
            if (p["cmd"] == "AUTHENTICATE") {
                sent.push_back("AUTHENTICATE " + p["args"]["access_token"].get<std::string>());
            } else {
                std::string scopes;
                for (const auto& s : p["args"]["scopes"]) scopes += (scopes.empty() ? "" : ",") + s.get<std::string>();
                sent.push_back("AUTHORIZE " + scopes);
                EXPECT_EQ(p["args"]["client_id"], "123");
            }
        }
        EXPECT_EQ(sent, flow.commands);
        std::vector<std::string> grants;
        auto all = peer.requests();
        for (std::size_t i = requests_before; i < all.size(); ++i) {
            const auto& b = all[i].body;
            // Cuts one value out of the form body and does not decode it. In
            // "grant_type=refresh_token&refresh_token=r-good" the search for "refresh_token="
            // passes over the grant type, which is followed by "&", and matches at 25; the value
            // starts at 25 + 13 + 1 = 39 and runs to the end, as no "&" follows. The name must be
            // in the body.
            auto field = [&](const std::string& name) {
                auto at = b.find(name + "=");
                auto end = b.find('&', at);
                return b.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
            };
            if (b.find("grant_type=refresh_token") != std::string::npos) {
                grants.push_back("refresh " + field("refresh_token"));
                continue;
            }
            // The URI is compared in its form-encoded shape, with the colon as %3A and each slash
            // as %2F.
            grants.push_back("code " + field("code") + (b.find("redirect_uri=http%3A%2F%2Flocalhost") != std::string::npos ? "+redirect" : ""));
        }
        EXPECT_EQ(grants, flow.grants);
        // Read back from the file and not from the result, because the next start depends on what
        // was saved. No file gives "none".
        auto after = storage::load_token(host.config_dir());
        EXPECT_EQ(after ? after->access_token : "none", flow.token_after);
        {
            std::lock_guard lock(log_mu);
            EXPECT_EQ(logs, flow.logs);
        }
        std::vector<std::string> statuses;
        for (const auto& payload : host.payloads("overlay-state")) {
            auto j = json::parse(payload);
            // The flow may set no status but "authorizing"; failures are left to the returned
            // error.
            EXPECT_EQ(j["status"], "authorizing");
            statuses.push_back(j["message"]);
        }
        // The complete list is compared, so a status set twice, or one set when no prompt was
        // opened, fails the row.
        EXPECT_EQ(statuses, flow.statuses);
    }
    // The observer refers to the mutex and the list in this function, so it has to be removed
    // before they go.
    logging::set_observer({});
}

TEST(SignIn, TheSignedInUserComesFromTheAuthenticateReply) {
    struct Case {
        json data;
        SignedInUser expected;
    };
    // An empty or null global_name falls back to the username. A value of the wrong type counts as
    // absent: the number 42 gives no id and the number 5 no name. The id ".." is dropped while the
    // name beside it is kept, and a name of 300 characters is cut to 256. A reply with no user,
    // even plain null, gives an empty result and no failure.
    const Case cases[] = {
        {user_reply("Glob", "uname"), {"42", "Glob", std::nullopt}},
        {user_reply("", "uname"), {"42", "uname", std::nullopt}},
        {user_reply(nullptr, "uname"), {"42", "uname", std::nullopt}},
        {json{{"user", {{"id", 42}, {"global_name", 5}}}}, {std::nullopt, std::nullopt, std::nullopt}},
        {json{{"user", {{"id", ".."}, {"username", "uname"}}}}, {std::nullopt, "uname", std::nullopt}},
        {json{{"user", {{"id", "42"}, {"global_name", std::string(300, 'g')}}}}, {"42", std::string(256, 'g'), std::nullopt}},
        {json::object(), {std::nullopt, std::nullopt, std::nullopt}},
        {json(nullptr), {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(signed_in_user(c.data), c.expected) << c.data.dump();
}

// A scope refusal is an ERROR reply whose outermost message names a scope.
TEST(SignIn, ScopeRefusalsAreRecognisedOnlyInTheOutermostMessageOfARefusal) {
    struct Case {
        base::Error error;
        bool expected;
    };
    // All rows but the last two use this kind directly, so their outcome depends on the wording
    // alone.
    const auto refused = [](const std::string& text) { return base::Error(text, base::ErrorKind::rpc_refused); };
    // Case does not matter, but the text has to speak of a scope: "Access denied" alone is not
    // enough, while "scope x: access denied" is. In the row before last the refusal is only the
    // cause beneath "exchanging", so it does not count. The last row has the text of the first
    // without the refusal kind.
    const Case cases[] = {
        {refused(scope_error), true},
        {refused("OAuth2 Error: INVALID_SCOPE"), true},
        {refused("Invalid Scope requested"), true},
        {refused("unknown scope: foo"), true},
        {refused("Missing scope"), true},
        {refused("Scope not whitelisted for this application"), true},
        {refused("scope x: access denied"), true},
        {refused("Unauthorized scope"), true},
        {refused("Access denied"), false},
        {refused(timeout_text), false},
        {base::Error("exchanging", refused("invalid_scope")), false},
        {base::Error(scope_error), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_scope_rejection(c.error), c.expected) << c.error.chain();
}

// Using a token that could not be stored would sign the user in now and ask for approval again at
// the next start, so the sign-in must stop at the save.
TEST(SignIn, AFailedSaveOfTheNewTokenEndsTheSignIn) {
    testing::TempFolder dir;
    // An ordinary file takes the place of the parent folder, so creating the folder below it fails
    // whatever rights the test runs with.
    std::ofstream(dir.path() / "file") << "x";
    testing::HttpsPeer peer(token_endpoint);
    testing::FakeHost host;
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};
    host.dir = dir.path() / "file" / "sub";  // a folder that cannot exist
    testing::FakeCommands commands;
    // AUTHENTICATE would succeed here, so a sign-in that passed over the failed save would show up
    // as a success.
    commands.answer = [](const json& p) -> base::Result<json> {
        if (p["cmd"] == "AUTHORIZE") return json{{"code", "c-good"}};
        return user_reply("Glob", "u");
    };
    SignInContext ctx{host, commands, endpoints};
    auto result = testing::run_coro(sign_in(ctx, false, "123", ""));
    ASSERT_FALSE(result);
    // The one command is the AUTHORIZE that gave the code.
    EXPECT_EQ(commands.sent.size(), 1u) << "no AUTHENTICATE after a failed save";
    // The exchange did reach the endpoint, which places the failure after it, at the save.
    EXPECT_EQ(peer.requests().at(0).target, "/overlay/token.php");
}

}  // namespace
}  // namespace parlo::discord::auth

/*
 * Tests how an OAuth token is fetched from a token endpoint, in two layers. The first group calls
 * the pure helpers with fixed input and a fixed clock: reading an answer, working out the expiry,
 * spotting a redirect rejection and encoding the form. The second group runs exchange_code and
 * refresh_tokens over real TLS against a local server on another thread, then checks both the
 * result and what the server recorded. An empty client secret selects the sign-in service's route
 * and a non-empty one selects Discord's; the two report connection failures differently.
 */
#include "discord/auth/oauth.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/ids_and_time.hpp"
#include "storage/json_file.hpp"
#include "https_peer.hpp"
#include "support/discord_sim.hpp"
#include "support/loop_and_log.hpp"

namespace parlo::discord::auth {
namespace {

using testing::HttpAnswer;
using testing::HttpRequest;
using testing::HttpsPeer;
using testing::run_coro;

// A fixed "now" in Unix seconds, so that expected expiries are exact numbers.
constexpr std::uint64_t T0 = 1'700'000'000;

// ---- reading the endpoint's answer ---------------------------------------------------

struct AnswerCase {
    // Shown by SCOPED_TRACE when a check fails, to tell the rows apart.
    const char* name;
    long status;
    const char* body;
    // True when the request carried a redirect URI, which adds a hint to the error text.
    bool redirect_sent = false;
    const char* error = nullptr;  // plain text; nullptr = success
    // Compared on success only, like `refresh` and `expires_at`; a row with an error leaves them
    // unused.
    const char* access = "";
    const char* refresh = "";
    // Zero means the answer gave no usable lifetime.
    std::uint64_t expires_at = 0;
    bool token_rejected = false;  // the endpoint's word that the grant is dead
};

// A body that does not parse gives "parsing token JSON" whatever the status, so a 502 HTML page
// never shows its status. Parsed answers outside 2xx give the status plus `error_description`, or
// `error` if that is missing or not a string. The grant counts as dead only when a 400 or 401
// comes with a known OAuth word: 400 with "x", 429 and 500 leave it alive. The period is added
// blindly, hence "Invalid code..".
TEST(TokenAnswer, EachShapeOfAnswerGivesItsTokenOrText) {
    // Begins with a blank because it is appended straight after the message's final period.
    const std::string hint = " Confirm the Client Secret and that http://localhost is listed as an OAuth2 redirect.";
    const AnswerCase cases[] = {
        {.name = "full answer",
         .status = 200,
         .body = R"({"access_token":"A","refresh_token":"R","expires_in":604800})",
         .access = "A",
         .refresh = "R",
         .expires_at = T0 + 604740},
        {.name = "no refresh token", .status = 200, .body = R"({"access_token":"A"})", .access = "A"},
        {.name = "refresh token not a string",
         .status = 200,
         .body = R"({"access_token":"A","refresh_token":5})",
         .access = "A"},
        {.name = "empty refresh token kept",
         .status = 201,
         .body = R"({"access_token":"A","refresh_token":""})",
         .access = "A"},
        {.name = "empty access token",
         .status = 200,
         .body = R"({"access_token":""})",
         .error = "Discord token endpoint did not return an access_token"},
        {.name = "access token not a string",
         .status = 200,
         .body = R"({"access_token":7})",
         .error = "Discord token endpoint did not return an access_token"},
        {.name = "answer is an array",
         .status = 200,
         .body = R"([1,2])",
         .error = "Discord token endpoint did not return an access_token"},
        {.name = "description wins over error",
         .status = 400,
         .body = R"({"error":"invalid_grant","error_description":"Invalid code."})",
         .error = "Discord token endpoint returned 400 Bad Request: Invalid code..",
         .token_rejected = true},
        {.name = "error only",
         .status = 401,
         .body = R"({"error":"invalid_client"})",
         .error = "Discord token endpoint returned 401 Unauthorized: invalid_client.",
         .token_rejected = true},
        {.name = "application not allowed the grant",
         .status = 400,
         .body = R"({"error":"unauthorized_client"})",
         .error = "Discord token endpoint returned 400 Bad Request: unauthorized_client.",
         .token_rejected = true},
        {.name = "malformed request",
         .status = 400,
         .body = R"({"error":"invalid_request","error_description":"Missing refresh_token"})",
         .error = "Discord token endpoint returned 400 Bad Request: Missing refresh_token.",
         .token_rejected = true},
        {.name = "an OAuth word on a server error is no refusal",
         .status = 500,
         .body = R"({"error":"invalid_grant"})",
         .error = "Discord token endpoint returned 500 Internal Server Error: invalid_grant."},
        {.name = "rate limited",
         .status = 429,
         .body = R"({"error":"rate_limited"})",
         .error = "Discord token endpoint returned 429 Too Many Requests: rate_limited."},
        {.name = "neither member",
         .status = 400,
         .body = R"({})",
         .error = "Discord token endpoint returned 400 Bad Request: unknown error."},
        {.name = "non-string description",
         .status = 400,
         .body = R"({"error_description":3,"error":"x"})",
         .error = "Discord token endpoint returned 400 Bad Request: x."},
        {.name = "HTML error page",
         .status = 502,
         .body = "<html><body>Bad gateway</body></html>",
         .error = "parsing token JSON"},
        {.name = "HTML with 200", .status = 200, .body = "<html></html>", .error = "parsing token JSON"},
        {.name = "empty body", .status = 500, .body = "", .error = "parsing token JSON"},
        {.name = "status without phrase",
         .status = 599,
         .body = R"({"error":"odd"})",
         .error = "Discord token endpoint returned 599: odd."},
        {.name = "redirect status is no success",
         .status = 302,
         .body = R"({"error":"moved"})",
         .error = "Discord token endpoint returned 302 Found: moved."},
        {.name = "server trouble keeps the grant",
         .status = 503,
         .body = R"({"error":"temporarily_unavailable"})",
         .error = "Discord token endpoint returned 503 Service Unavailable: temporarily_unavailable."},
        {.name = "truncated answer",
         .status = 200,
         .body = R"({"access_token":"a-SECRET","refresh_token":"r-SECRET)",
         .error = "parsing token JSON"},
        {.name = "nested deeper than any answer",
         .status = 200,
         .body = R"({"access_token":"a-SECRET","x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
         .error = "parsing token JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // T0 is passed in as the current time: the full answer's 604800 seconds less the 60-second
        // margin give T0 + 604740.
        auto r = read_token_response(c.status, c.body, c.redirect_sent, T0);
        if (c.error != nullptr) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().plain(), c.error);
            // Comparing two booleans checks both directions: a row without `token_rejected` fails
            // if the error claims a dead grant.
            EXPECT_EQ(r.error().kind() == base::ErrorKind::token_rejected, c.token_rejected);
            // What goes to the log never carries the answer's bytes.
            EXPECT_EQ(r.error().chain().find("SECRET"), std::string::npos) << r.error().chain();
        } else {
            ASSERT_TRUE(r) << r.error().chain();
            EXPECT_EQ(r->access_token, c.access);
            // A refresh token that is missing or not a string reads as empty and does not fail the
            // answer.
            EXPECT_EQ(r->refresh_token, c.refresh);
            EXPECT_EQ(r->expires_at, c.expires_at);
        }
    }
    // The hint follows the period directly when a redirect URI was sent.
    auto r = read_token_response(400, R"({"error":"invalid_grant","error_description":"Bad redirect"})", true, T0);
    // The same call without a redirect URI would end at the period, as the table's rows show.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().plain(), "Discord token endpoint returned 400 Bad Request: Bad redirect." + hint);
    // The parser's own words stay in the chain, for the log.
    auto html = read_token_response(502, "<html>", false, T0);
    EXPECT_NE(html.error().chain().find("parsing token JSON: "), std::string::npos);
}

// Above 60 seconds the margin is taken off: 120 gives T0 + 60 and 61 gives T0 + 1. At 60 or below
// the lifetime counts in full, so 60 also gives T0 + 60 and 30 gives T0 + 30. Zero, negative
// numbers, fractions and other types give 0; even 120.0 does, being a floating-point number in
// JSON.
TEST(TokenAnswer, ExpiryKeepsASixtySecondMarginAndSaturates) {
    struct Case {
        const char* expires_in;
        std::uint64_t now;
        std::uint64_t expected;
    };
    // The ceiling for saturation. With 100 seconds, 40 remain after the margin: from max - 10 the
    // sum would wrap and is held at max, while from max - 40 it lands exactly on max.
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"120", T0, T0 + 60},  {"61", T0, T0 + 1},     {"60", T0, T0 + 60},  {"30", T0, T0 + 30},
        {"1", T0, T0 + 1},     {"0", T0, 0},           {"-5", T0, 0},        {"1.5", T0, 0},
        {"120.0", T0, 0},      {"\"120\"", T0, 0},     {"null", T0, 0},      {"true", T0, 0},
        {"18446744073709551615", T0, max},             {"100", max - 10, max}, {"100", max - 40, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expires_in);
        // The text is pasted in unquoted, so 1.5, null and true reach the parser as their own JSON
        // types, and "\"120\"" as a string.
        auto answer = nlohmann::json::parse(std::string(R"({"expires_in":)") + c.expires_in + "}");
        EXPECT_EQ(expires_at_for(answer, c.now), c.expected);
    }
    // A missing member counts as an unknown lifetime, just like an unusable one.
    EXPECT_EQ(expires_at_for(nlohmann::json::object(), T0), 0u);
}

// The match ignores case and accepts a mention of the redirect or of invalid_request. The last row
// has both words, but only in the cause, so it must not match.
TEST(TokenAnswer, RedirectRejectionLooksOnlyAtTheOutermostMessage) {
    struct Case {
        base::Error error;
        bool expected;
    };
    const Case cases[] = {
        {base::Error("Discord token endpoint returned 400 Bad Request: Invalid \"redirect_uri\" in request.."), true},
        {base::Error("Discord token endpoint returned 400 Bad Request: INVALID_REQUEST."), true},
        {base::Error("Missing REDIRECT uri"), true},
        {base::Error("Discord token endpoint returned 401 Unauthorized: invalid_client."), false},
        {base::Error("could not reach the sign-in service at x", base::Error("redirect loop: invalid_request")), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_redirect_rejection(c.error), c.expected) << c.error.chain();
}

// The characters * - . _ pass through unchanged, while ~ becomes %7E, unlike in plain URL
// encoding. Text is encoded byte by byte: the two UTF-8 bytes of é give %C3%A9.
TEST(TokenForm, EncodesBlanksAsPlusAndReservedBytesAsPercent) {
    EXPECT_EQ(encode_form({{"a b", "x&y=z"}, {"c", "é/+*-._~"}}), "a+b=x%26y%3Dz&c=%C3%A9%2F%2B*-._%7E");
    EXPECT_EQ(encode_form({}), "");
}

// ---- the real exchange over HTTPS --------------------------------------------------

struct FormCase {
    // Names the row in SCOPED_TRACE.
    const char* name;
    // Chooses the call: refresh_tokens when true, exchange_code when false.
    bool refresh;
    // Empty means the built-in application, whose form carries neither client id nor secret.
    const char* secret;
    // Passed to exchange_code only; rows that refresh leave it empty.
    std::optional<std::string> redirect;
    const char* path;
    // Compared as a whole string, so both the order of the fields and their encoding are fixed.
    const char* body;
};

// The secret decides path and form: with one, the form starts with client_id and client_secret and
// goes to /api/oauth2/token; without one, both fields are left out and it goes to
// /overlay/token.php, even though the caller still passes "123".
TEST(TokenExchange, SendsTheRoutesFieldsInOrderWithTheExpectedHeaders) {
    HttpsPeer peer([](const HttpRequest&) {
        return HttpAnswer{200, R"({"access_token":"tok","refresh_token":"ref","expires_in":3600})", {}};
    });
    // Both routes point at the same peer, so the recorded path is what tells them apart.
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};
    const FormCase cases[] = {
        {"own app, code", false, "s3cr t", std::nullopt, "/api/oauth2/token",
         "client_id=123&client_secret=s3cr+t&grant_type=authorization_code&code=c+1"},
        {"own app, code with redirect", false, "sec", std::string("http://localhost"), "/api/oauth2/token",
         "client_id=123&client_secret=sec&grant_type=authorization_code&code=c+1&redirect_uri=http%3A%2F%2Flocalhost"},
        {"own app, refresh", true, "sec", std::nullopt, "/api/oauth2/token",
         "client_id=123&client_secret=sec&grant_type=refresh_token&refresh_token=r%2F1"},
        {"built-in app, code", false, "", std::nullopt, "/overlay/token.php",
         "grant_type=authorization_code&code=c+1"},
        {"built-in app, refresh", true, "", std::nullopt, "/overlay/token.php",
         "grant_type=refresh_token&refresh_token=r%2F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the request so that the expiry can be bracketed. The client reads its clock
        // somewhere between the two calls of unix_now, and 3600 seconds less the margin of 60
        // leave 3540.
        auto before = base::unix_now();
        auto r = c.refresh ? run_coro(refresh_tokens(endpoints, "123", c.secret, "r/1"))
                           : run_coro(exchange_code(endpoints, "123", c.secret, "c 1", c.redirect));
        ASSERT_TRUE(r) << r.error().chain();
        EXPECT_EQ(r->access_token, "tok");
        EXPECT_EQ(r->refresh_token, "ref");
        EXPECT_GE(r->expires_at, before + 3540);
        EXPECT_LE(r->expires_at, base::unix_now() + 3540);

        // The list grows over all rows, so the newest entry belongs to this one. It is a copy, and
        // not const because the header lookups use operator[].
        auto seen = peer.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, c.path);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.headers["content-type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(seen.headers["accept"], "*/*");
        // count() is used here because operator[] would insert the missing header.
        EXPECT_EQ(seen.headers.count("user-agent"), 0u);
    }
}

// Status 307 asks the client to repeat the same method and body at the new location, so the form
// must still be whole at the last hop.
TEST(TokenExchange, FollowsUpToTenRedirectsKeepingTheForm) {
    HttpsPeer peer([](const HttpRequest& req) {
        // "/hop/" is five characters long, so substr(5) leaves the number: "/hop/3" gives 3. The
        // token path counts as hop 0 and redirects to /hop/1; /hop/10 is no longer below the limit
        // and gets the token.
        int hop = req.target == "/api/oauth2/token" ? 0 : std::stoi(req.target.substr(5));
        int limit = 10;
        if (hop < limit) return HttpAnswer{307, "", {{"Location", "/hop/" + std::to_string(hop + 1)}}};
        return HttpAnswer{200, R"({"access_token":"after-ten"})", {}};
    });
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};
    auto r = run_coro(exchange_code(endpoints, "1", "s", "c", std::nullopt));
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->access_token, "after-ten");
    auto seen = peer.requests();
    // The first request plus ten redirected ones.
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.back().body, "client_id=1&client_secret=s&grant_type=authorization_code&code=c");

    // An eleventh hop is one too many; on Discord's route the client's own error shows.
    peer.set_script([](const HttpRequest& req) {
        // Without a limit this script redirects for ever, so the client itself has to stop.
        int hop = req.target == "/api/oauth2/token" ? 0 : std::stoi(req.target.substr(5));
        return HttpAnswer{307, "", {{"Location", "/hop/" + std::to_string(hop + 1)}}};
    });
    auto loop = run_coro(exchange_code(endpoints, "1", "s", "c", std::nullopt));
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().plain().find("redirect"), std::string::npos) << loop.error().chain();
}

// Covers an OAuth error, an HTML page, an untrusted certificate and a closed port. The requests
// are counted across the first three, so adding an exchange before that check changes the expected
// number.
TEST(TokenExchange, FailuresOnTheWireGiveTheirTexts) {
    HttpsPeer peer([](const HttpRequest& req) {
        // The code in the form selects the answer, so one peer serves both failures.
        if (req.body.find("code=html") != std::string::npos)
            return HttpAnswer{502, "<html><h1>502 Bad Gateway</h1></html>", {{"Content-Type", "text/html"}}};
        return HttpAnswer{400, R"({"error":"invalid_grant","error_description":"Invalid \"code\" in request."})", {}};
    });
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};

    // Sending a redirect URI is what brings the hint into the expected text.
    auto refused = run_coro(exchange_code(endpoints, "1", "s", "c", std::string("http://localhost")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().plain(),
              "Discord token endpoint returned 400 Bad Request: Invalid \"code\" in request.. Confirm the Client "
              "Secret and that http://localhost is listed as an OAuth2 redirect.");

    // The empty secret takes the sign-in route; a page that is not JSON gives the same short text
    // there.
    auto html = run_coro(exchange_code(endpoints, "1", "", "html", std::nullopt));
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().plain(), "parsing token JSON");

    // A certificate from an authority we do not trust is never accepted.
    TokenEndpoints untrusted{peer.host(), peer.host(), {peer.stranger_ca_file()}};
    // The same TLS failure is reported in two ways: Discord's route returns the client's error
    // with no cause, while the sign-in route wraps it in a text naming the host and keeps the
    // original as the cause.
    auto own = run_coro(exchange_code(untrusted, "1", "s", "c", std::nullopt));
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().cause(), nullptr) << "Discord's route shows the client's error itself";
    auto signin = run_coro(refresh_tokens(untrusted, "1", "", "r"));
    ASSERT_FALSE(signin);
    EXPECT_EQ(signin.error().plain(), "could not reach the sign-in service at " + peer.host());
    ASSERT_NE(signin.error().cause(), nullptr);
    // The two are the 400 and the HTML exchanges above. The handshake fails before a form is sent,
    // so neither untrusted attempt is recorded.
    EXPECT_EQ(peer.requests().size(), 2u) << "no form was sent to an untrusted server";

    // Nobody listening.
    TokenEndpoints nobody{"localhost:1", "localhost:1", {peer.ca_file()}};
    auto gone = run_coro(refresh_tokens(nobody, "1", "", "r"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().plain(), "could not reach the sign-in service at localhost:1");
}

// An answer is read only up to a bound far below the token file's, so a
// token taken from it can always be stored and read back at the next start.
TEST(TokenExchange, AnAnswerPastItsBoundIsRefusedAndGivesNoToken) {
    // An answer of exactly `bytes` bytes whose access token fills it.
    const auto answer_of = [](std::size_t bytes) {
        // The empty frame is 19 bytes, so an answer of 100 bytes gets 81 letters. `bytes` must be
        // at least 19, or the unsigned subtraction wraps.
        const std::string frame = R"({"access_token":""})";
        return R"({"access_token":")" + std::string(bytes - frame.size(), 'x') + R"("})";
    };
    // Atomic because the test writes it while the peer's thread reads it. It and `answer_of` are
    // declared before the peer, so they outlive the thread whose script refers to them.
    std::atomic<std::size_t> answer_bytes = 0;
    HttpsPeer peer([&](const HttpRequest&) { return HttpAnswer{200, answer_of(answer_bytes.load()), {}}; });
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};
    const std::string refused = "the answer is larger than " + std::to_string(max_token_answer_bytes) + " bytes";
    struct Case {
        const char* name;
        std::size_t bytes;
        bool taken;
    };
    const Case cases[] = {
        {"at the bound", max_token_answer_bytes, true},
        {"a byte past it", max_token_answer_bytes + 1, false},
        {"a whole token file's worth", storage::max_file_bytes, false},
    };
    // The bound is inclusive: an answer of exactly that size passes and one byte more is refused
    // with no token.
    for (const Case& c : cases) {
        // Set before the request goes out, so the script builds its answer at this row's size.
        answer_bytes = c.bytes;
        auto r = run_coro(exchange_code(endpoints, "1", "", "c", std::nullopt));
        if (!c.taken) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().plain(), refused) << c.name;
            continue;
        }
        ASSERT_TRUE(r) << c.name << ": " << r.error().chain();
        // Goes through the real file format, so whatever the format adds to the token counts
        // towards the size.
        const auto stored = storage::token_file_text(*r);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_LT(stored->size(), storage::max_file_bytes / 4) << c.name << ": far below what the token file may hold";
    }
}

// An endpoint that reads the form and never answers: the request ends at its
// time limit instead of leaving the sign-in waiting for ever.
TEST(TokenExchange, AnEndpointThatNeverAnswersEndsAtTheTimeLimit) {
    // Holds the script back until the test lets it go. The future is shared because a
    // std::function must be copyable, and the peer copies the script for each request.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    HttpsPeer peer([released](const HttpRequest&) {
        released.wait();
        return HttpAnswer{200, R"({"access_token":"late"})", {}};
    });
    // The second value beside the CA file is the limit for the whole request, here one second.
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file(), std::chrono::milliseconds(1000)}};
    auto silent = run_coro(exchange_code(endpoints, "1", "s", "c", std::nullopt));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().plain(), "no answer within 1 s") << silent.error().chain();
    // Holds even though no answer was sent, because the peer records a request before calling its
    // script.
    EXPECT_EQ(peer.requests().size(), 1u) << "the form was sent";

    // Frees the peer's thread, still blocked in the script; otherwise the peer's destructor would
    // wait for it without end.
    release.set_value();

    // The stall limit, nearer than the whole one, names itself.
    std::promise<void> release_stalled;
    std::shared_future<void> stalled_released = release_stalled.get_future().share();
    HttpsPeer stalling_peer([stalled_released](const HttpRequest&) {
        stalled_released.wait();
        return HttpAnswer{200, R"({"access_token":"late"})", {}};
    });
    // The whole limit is 30 s and the stall limit 1 s, so the stall ends the request first and the
    // error text must say so.
    TokenEndpoints stalling{stalling_peer.host(), stalling_peer.host(),
                            {stalling_peer.ca_file(), std::chrono::milliseconds(30000), std::chrono::milliseconds(1000)}};
    auto stalled = run_coro(refresh_tokens(stalling, "1", "", "r"));
    // Released before the checks: a failing ASSERT leaves the test at once, and the peer's
    // destructor must find its thread free.
    release_stalled.set_value();
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().plain(), "nothing arrived for 1 s") << stalled.error().chain();
}

// The stall is timed from the last byte that came: a slow answer whose bytes
// keep coming lives, one that falls silent ends about a stall limit after its
// last byte, however many bytes went before.
TEST(TokenExchange, TheStallLimitCountsFromTheLastByte) {
    // Longer than the 2 s pause between trickled bytes, so no single gap reaches it.
    constexpr auto stall = std::chrono::seconds(3);
    // 38 bytes long, so the silent case sends 19 and stops in the middle of the JSON.
    const std::string token = R"({"access_token":"slow","expires_in":0})";
    struct Case {
        const char* name;
        HttpAnswer answer;
        bool answered;
    };
    // The first case sends 33 bytes at once and then five more, 2 s apart. It takes about 10 s,
    // well over the stall limit, yet must succeed because each byte restarts the count.
    const Case cases[] = {
        {"a byte every 2 s", HttpAnswer{200, token, {}, 5, std::chrono::seconds(2)}, true},
        {"half the answer, then nothing", HttpAnswer{200, token, {}, 0, {}, token.size() / 2}, false},
    };
    for (const Case& c : cases) {
        // A new peer per case. The script refers to `c`, which is fine because the peer is
        // destroyed at the end of the iteration.
        HttpsPeer peer([&](const HttpRequest&) { return c.answer; });
        TokenEndpoints endpoints{peer.host(), peer.host(),
                                 {peer.ca_file(), std::chrono::milliseconds(30000), stall}};
        const auto started = std::chrono::steady_clock::now();
        auto r = run_coro(refresh_tokens(endpoints, "1", "", std::string(200, 'r')));
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.answered) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().chain();
            EXPECT_EQ(r->access_token, "slow") << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().plain(), "nothing arrived for 3 s") << c.name;
        // Coarse: the limit is checked about once a second while nothing moves.
        EXPECT_GE(took, stall) << c.name;
        // The slack covers the coarse check, but still fails a limit that ran much longer than 3
        // s.
        EXPECT_LT(took, stall + std::chrono::milliseconds(2500)) << c.name;
    }
}

// A redirect is followed only to the configured scheme, host and port: the
// form carries the refresh token (and on Discord's route the client secret).
TEST(TokenExchange, RedirectsAreFollowedOnlyWithinTheConfiguredHost) {
    testing::DiscordSimOptions options;
    options.ipc = false;
    options.https_port = 0;
    testing::DiscordSim sim(options);
    // Port 0 was asked for, so the real port is read back from the running simulator.
    const std::string port = std::to_string(sim.https_port());
    const std::string host = "localhost:" + port;
    TokenEndpoints endpoints{host, host, {sim.ca_file()}};
    const std::string refused = host + " redirected the request to another host; nothing was sent there";
    struct Case {
        const char* name;
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {"the same host, absolute", "https://" + host + "/overlay/token.php", true},
        {"the same host, relative", "/overlay/token.php", true},
        {"another name of the same server", "https://127.0.0.1:" + port + "/overlay/token.php", false},
        {"another port", "https://localhost:1/overlay/token.php", false},
        {"plain http on the same host and port", "http://" + host + "/overlay/token.php", false},
        {"another host", "https://evil.test/steal", false},
    };
    for (const Case& c : cases) {
        // A new refresh token for each row, so no row depends on what an earlier one did with its
        // token.
        const std::string refresh = sim.command({{"cmd", "issue_token"}, {"client_id", "1"}})["refresh_token"];
        sim.command({{"cmd", "http_fail"}, {"status", 307}, {"body", ""}, {"location", c.location}});
        // Throws away HTTP events from before this request, so that the counts below belong to
        // this row alone.
        sim.take_events([](const nlohmann::json& e) { return e.value("type", "") == "http"; });

        auto r = run_coro(refresh_tokens(endpoints, "1", "", refresh));
        sim.command({{"cmd", "clear_http_fail"}});  // its reply follows every event before it
        const auto seen = sim.take_events([](const nlohmann::json& e) { return e.value("type", "") == "http"; });
        if (c.followed) {
            // The error is read only when the call failed, since a successful result has none.
            EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error().chain());
            // One event for the redirected request and one for its repeat at the new location.
            EXPECT_EQ(seen.size(), 2u) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().plain(), refused) << c.name;
            EXPECT_EQ(seen.size(), 1u) << c.name << ": the form went nowhere else";
        }
        for (const auto& e : seen) EXPECT_EQ(e.value("host", ""), host) << c.name;
    }

    // Discord's route carries the client secret: it never leaves either.
    sim.command({{"cmd", "http_fail"}, {"status", 308}, {"body", ""},
                 {"location", "https://127.0.0.1:" + port + "/api/oauth2/token"}});
    // Empties the event queue again, so the single event expected below is this exchange.
    sim.take_events([](const nlohmann::json& e) { return e.value("type", "") == "http"; });
    // The non-empty secret selects Discord's route. Status 308, like 307, would have the form
    // repeated in full, secret included.
    auto own = run_coro(exchange_code(endpoints, "1", "s3cret", "code", std::nullopt));
    sim.command({{"cmd", "clear_http_fail"}});
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().plain(), refused);
    const auto seen = sim.take_events([](const nlohmann::json& e) { return e.value("type", "") == "http"; });
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value("host", ""), host);
}

// The peer cannot answer until the last line of the test, so the timer is the only side that can
// finish normally.
TEST(TokenExchange, AbandoningTheWaitReturnsAtOnceAndDropsTheAnswer) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    HttpsPeer peer([released](const HttpRequest&) {
        released.wait();
        return HttpAnswer{200, R"({"access_token":"late"})", {}};
    });
    TokenEndpoints endpoints{peer.host(), peer.host(), {peer.ca_file()}};

    using namespace boost::asio::experimental::awaitable_operators;
    // The test runs its own loop instead of run_coro, to race the exchange against a timer.
    boost::asio::io_context io;
    bool timer_won = false;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(200));
            // The `||` operator cancels the losing side and waits until it has ended, so io.run()
            // returns only after the exchange has reacted to the cancellation. The winner's index
            // is 0 for the exchange and 1 for the timer; an exchange that ended early, even with
            // an error result, would give 0.
            auto winner = co_await (exchange_code(endpoints, "1", "s", "c", std::nullopt) ||
                                    timer.async_wait(boost::asio::use_awaitable));
            timer_won = winner.index() == 1;
        },
        boost::asio::detached);
    io.run();
    EXPECT_TRUE(timer_won);
    // Comes after the loop has ended, so the late answer finds nobody waiting. It also lets the
    // peer's thread finish, which its destructor needs.
    release.set_value();
}

}  // namespace
}  // namespace parlo::discord::auth

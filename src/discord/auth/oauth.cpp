/*
 * Trades an OAuth2 grant for a token set over one HTTPS POST. Both public coroutines only build
 * their grant fields; a shared coroutine then picks the endpoint, encodes the form, sends it and
 * hands status and body to a reader that does no network work of its own. The reader turns a 2xx
 * answer into a token with an absolute expiry time, and another status into an error whose kind
 * tells callers whether the grant is dead or may be tried again. No state is kept between calls.
 */
#include "discord/auth/oauth.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/ids_and_time.hpp"
#include "storage/json_file.hpp"
#include "discord/link/error_texts.hpp"
#include "base/utf8.hpp"

namespace parlo::discord::auth {
namespace {

struct Route {
    std::string url;
    std::optional<std::string> signin_host;  // set on the sign-in route
};

// Tests the secret for emptiness just as token_form does. The two must agree, or the credentials
// would go to the sign-in host, or be absent from the form sent to Discord.
Route route_for(const TokenEndpoints& endpoints, std::string_view client_secret) {
    if (!client_secret.empty()) return {"https://" + endpoints.discord_host + std::string(discord_token_path), {}};
    return {"https://" + endpoints.signin_host + std::string(signin_token_path), endpoints.signin_host};
}

// The strings and the grant are taken by value, so the coroutine owns them across its suspension;
// `endpoints` is a reference and must outlive the await.
boost::asio::awaitable<base::Result<storage::TokenSet>> request_token(const TokenEndpoints& endpoints, std::string client_id,
                                                       std::string client_secret, FormFields grant,
                                                       bool redirect_sent) {
    Route route = route_for(endpoints, client_secret);
    std::string body = encode_form(token_form(client_id, client_secret, grant));
    HttpsOptions https = endpoints.https;
    // Lowers the caller's limit but never raises it: 1 MiB becomes 65536 bytes, while 1000 stays
    // 1000.
    https.max_answer_bytes = std::min(https.max_answer_bytes, max_token_answer_bytes);
    HttpResult answer = co_await post_form(route.url, std::move(body), std::move(https));
    if (!answer) {
        HttpFailure failure = std::move(answer.error());
        // The request's own limits and a redirect elsewhere say so themselves.
        if (failure.stop != HttpStop::transfer) co_return fail(std::move(failure.error));
        // Once the response head has arrived the host was reached, so a transfer that breaks later
        // is reported as an unreadable answer, not as an unreachable service.
        if (failure.head_received) co_return fail(std::move(failure.error).context(std::string(token_json_context)));
        if (route.signin_host)
            co_return fail(std::move(failure.error).context(std::string(unreachable_signin_context) + *route.signin_host));
        co_return fail(std::move(failure.error));
    }
    // The clock is read after the answer has arrived, so the token's lifetime counts from then and
    // not from the start of the request.
    co_return read_token_response(answer->status, answer->body, redirect_sent, base::unix_now());
}

// The endpoint's word that the grant will never work with these credentials:
// an OAuth error of the request itself. Anything else (a server in trouble, a
// rate limit, an answer without an error code) may pass.
bool is_refusal(long status, const std::optional<std::string>& error) {
    // A 503 carrying "invalid_grant" is no refusal, and neither is a 429 without an error code. A
    // true result becomes token_rejected, on which the sign-in code deletes the stored token, so
    // add codes here with care.
    if (status < 400 || status > 499 || !error) return false;
    return *error == "invalid_grant" || *error == "invalid_client" || *error == "unauthorized_client" ||
           *error == "invalid_request";
}

}  // namespace

FormFields token_form(std::string_view client_id, std::string_view client_secret, const FormFields& grant) {
    FormFields fields;
    if (!client_secret.empty()) {
        fields.emplace_back("client_id", std::string(client_id));
        fields.emplace_back("client_secret", std::string(client_secret));
    }
    fields.insert(fields.end(), grant.begin(), grant.end());
    return fields;
}

// The sign-in code treats a result of 0 as a token with no known expiry and uses it without
// refreshing first.
std::uint64_t expires_at_for(const nlohmann::json& answer, std::uint64_t now) {
    if (!answer.is_object()) return 0;
    auto it = answer.find("expires_in");
    if (it == answer.end()) return 0;
    std::uint64_t seconds = 0;
    // Tested first because is_number_integer is also true for unsigned values, and one above the
    // int64_t range would not survive the signed read below.
    if (it->is_number_unsigned()) {
        seconds = it->get<std::uint64_t>();
    } else if (it->is_number_integer()) {
        auto v = it->get<std::int64_t>();
        if (v < 0) return 0;
        seconds = static_cast<std::uint64_t>(v);
    } else {
        return 0;
    }
    if (seconds == 0) return 0;
    // 3600 gives 3540 and 61 gives 1, but 60 stays 60, since subtracting there would leave
    // nothing.
    std::uint64_t ahead = seconds > 60 ? seconds - 60 : seconds;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Compares before adding, because the unsigned sum would wrap round to a time long past.
    return now > max - ahead ? max : now + ahead;
}

std::string token_host(const char* built_in) {
    // A variable that is set but empty counts as unset.
    if (build::test_ca_file[0] != '\0')
        if (const char* host = std::getenv("PARLO_TEST_TOKEN_HOST"); host != nullptr && host[0] != '\0') return host;
    return built_in;
}

base::Result<storage::TokenSet> read_token_response(long status, std::string_view body, bool redirect_sent, std::uint64_t now) {
    // The body may hold a token: no error below quotes any of it.
    auto parsed = storage::parse_json(body);
    // Parsing comes before the status check, so an HTML page sent with a 502 ends here as a JSON
    // error.
    if (!parsed) return base::fail(std::move(parsed.error()).context(std::string(token_json_context)));
    const nlohmann::json& answer = *parsed;
    auto string_member = [&](const char* key) -> std::optional<std::string> {
        const std::string* s = storage::json_string_member(answer, key);
        return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
    };
    if (status < 200 || status > 299) {
        // The endpoint's own words are shown, but none of its line breaks or escapes.
        std::string reason = base::escape_controls(
            string_member("error_description").value_or(string_member("error").value_or("unknown error")));
        std::string hint;
        if (redirect_sent)
            hint = " Confirm the Client Secret and that " + std::string(redirect_uri) +
                   " is listed as an OAuth2 redirect.";
        // The kind rests on the "error" code alone; the description is only shown.
        const base::ErrorKind kind = is_refusal(status, string_member("error")) ? base::ErrorKind::token_rejected : base::ErrorKind::other;
        return fail(base::Error("Discord token endpoint returned " + status_with_reason(status) + ": " + reason + "." + hint,
                          kind));
    }
    storage::TokenSet token;
    auto access = string_member("access_token");
    if (!access || access->empty()) return base::fail("Discord token endpoint did not return an access_token");
    token.access_token = std::move(*access);
    token.refresh_token = string_member("refresh_token").value_or("");
    token.expires_at = expires_at_for(answer, now);
    return token;
}

// Call this before adding context to the error, as token_for_code does, because the added context
// would become the outermost message.
bool is_redirect_rejection(const base::Error& error) { return discord::link::names_redirect_rejection(error.plain()); }

boost::asio::awaitable<base::Result<storage::TokenSet>> exchange_code(const TokenEndpoints& endpoints, std::string client_id,
                                                       std::string client_secret, std::string code,
                                                       std::optional<std::string> redirect) {
    FormFields grant{{"grant_type", "authorization_code"}, {"code", std::move(code)}};
    // Beyond adding the form field, a redirect only changes the hint in a failure's message.
    bool redirect_sent = redirect.has_value();
    if (redirect) grant.emplace_back("redirect_uri", std::move(*redirect));
    co_return co_await request_token(endpoints, std::move(client_id), std::move(client_secret), std::move(grant),
                                     redirect_sent);
}

boost::asio::awaitable<base::Result<storage::TokenSet>> refresh_tokens(const TokenEndpoints& endpoints, std::string client_id,
                                                        std::string client_secret, std::string refresh_token) {
    FormFields grant{{"grant_type", "refresh_token"}, {"refresh_token", std::move(refresh_token)}};
    co_return co_await request_token(endpoints, std::move(client_id), std::move(client_secret), std::move(grant),
                                     false);
}

}  // namespace parlo::discord::auth

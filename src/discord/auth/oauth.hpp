#pragma once
// Trading an authorization code, or a refresh token, for an OAuth2 token.
// With the user's own application (a client secret) the form goes to
// Discord's token endpoint with the client ID and secret; with the built-in
// application it goes to the sign-in service, which adds the secret itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "build_config.hpp"
#include "discord/auth/https_form.hpp"
#include "storage/settings_store.hpp"

namespace parlo::discord::auth {

using storage::TokenSet;

// The redirect URI registered with Discord for the program.
inline constexpr std::string_view redirect_uri = "http://localhost";

// The context of a request the sign-in service never answered; the host follows.
inline constexpr std::string_view unreachable_signin_context = "could not reach the sign-in service at ";
// The context of an answer that could not be read as JSON.
inline constexpr std::string_view token_json_context = "parsing token JSON";

// The largest token answer read. A real one is well under a kilobyte; this
// keeps the token it carries far below what the token file may hold, so a
// token taken here is never one the next start refuses to read.
inline constexpr std::size_t max_token_answer_bytes = 64 * 1024;

inline constexpr std::string_view discord_token_path = "/api/oauth2/token";
inline constexpr std::string_view signin_token_path = "/overlay/token.php";

// The host of both token endpoints in a test build: one built with a test
// certificate authority takes "PARLO_TEST_TOKEN_HOST" when it is set, so a
// full-program test can use whatever port its local endpoint was given.
// Shipped builds have no test authority and always use `built_in`.
std::string token_host(const char* built_in);

// The two token endpoints. Hosts may carry a ":port"; tests point both at a
// local server and trust its certificate authority through `https`.
struct TokenEndpoints {
    std::string discord_host = token_host(build::discord_api_host);
    std::string signin_host = token_host(build::signin_host);
    HttpsOptions https{build::test_ca_file};
};

// Code grant; "redirect_uri" is sent only when one is given.
boost::asio::awaitable<base::Result<storage::TokenSet>> exchange_code(const TokenEndpoints& endpoints, std::string client_id,
                                                       std::string client_secret, std::string code,
                                                       std::optional<std::string> redirect);

// Refresh grant, never with a redirect URI.
boost::asio::awaitable<base::Result<storage::TokenSet>> refresh_tokens(const TokenEndpoints& endpoints, std::string client_id,
                                                        std::string client_secret, std::string refresh_token);

// The refusal of a code exchange that a retry with the redirect URI may cure:
// the outermost message, lower-cased, names "redirect" or "invalid_request"
// (discord/link/error_texts).
bool is_redirect_rejection(const base::Error& error);

// --- the steps, exposed for tests ------------------------------------------------

// The form of one request: client credentials first on Discord's route
// (non-empty secret), none on the sign-in route, then the grant fields.
FormFields token_form(std::string_view client_id, std::string_view client_secret, const FormFields& grant);

// Reads the endpoint's answer at Unix time `now`.
base::Result<storage::TokenSet> read_token_response(long status, std::string_view body, bool redirect_sent, std::uint64_t now);

// expires_at for an answer's "expires_in": 60 s early when longer than a
// minute, saturating; 0 when absent, zero or not a non-negative integer.
std::uint64_t expires_at_for(const nlohmann::json& answer, std::uint64_t now);

}  // namespace parlo::discord::auth

#pragma once
// Signing a session in after Discord's READY: the stored token first (refreshed
// when it has expired or was refused), and only when no stored token works,
// Discord's approval prompt (AUTHORIZE), the code traded for a token, the
// token saved and used (AUTHENTICATE).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "discord/auth/oauth.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/rpc/command_port.hpp"

namespace parlo::discord::auth {

struct SignedInUser {
    std::optional<std::string> id;
    std::optional<std::string> name;  // global name when not empty, else username
    // Set when a new approval was asked for and failed, and the stored token
    // signed in instead: why the approval failed.
    std::optional<base::Error> reapproval_failed;
    friend bool operator==(const SignedInUser&, const SignedInUser&) = default;
};

// The contexts of a failed code exchange.
inline constexpr std::string_view exchange_context = "exchanging the Discord authorization code for a token";
inline constexpr std::string_view exchange_with_redirect_context =
    "exchanging the authorization code (with redirect URI http://localhost)";
// A declined approval: Discord's OAuth2 error "access_denied".
inline constexpr std::string_view declined_text = "Discord declined the sign-in (you clicked Cancel).";

inline const std::vector<std::string> full_scopes{"rpc", "rpc.voice.read", "identify"};
inline const std::vector<std::string> reduced_scopes{"rpc", "identify"};

struct SignInContext {
    discord::overlay::SessionHost& host;
    discord::rpc::CommandPort& commands;
    const TokenEndpoints& endpoints;
    std::chrono::milliseconds authorize_deadline{120000};
    std::chrono::milliseconds command_deadline{12000};
};

// With `reauthorize` Discord asks for a new approval first: the stored token
// is not used unless that approval fails before a new token is saved, and it
// is never deleted for that.
boost::asio::awaitable<base::Result<SignedInUser>> sign_in(SignInContext& ctx, bool reauthorize, std::string client_id,
                                                     std::string client_secret);

// AUTHENTICATE with the token; the signed-in user from its reply.
boost::asio::awaitable<base::Result<SignedInUser>> authenticate(SignInContext& ctx, std::string access_token);

// AUTHORIZE with the scopes; the reply's "code".
boost::asio::awaitable<base::Result<std::string>> authorize(SignInContext& ctx, std::string client_id,
                                                      std::vector<std::string> scopes);

// Discord refused a scope: an ERROR reply (rpc_refused) whose outermost
// message names one (discord/link/error_texts).
bool is_scope_rejection(const base::Error& error);

// The user in an AUTHENTICATE reply's data.
SignedInUser signed_in_user(const nlohmann::json& data);

}  // namespace parlo::discord::auth

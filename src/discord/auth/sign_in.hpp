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

namespace parlo::discord {

struct SignedInUser {
    std::optional<std::string> id;
    std::optional<std::string> name;  // global name when not empty, else username
    friend bool operator==(const SignedInUser&, const SignedInUser&) = default;
};

inline const std::vector<std::string> full_scopes{"rpc", "rpc.voice.read", "identify"};
inline const std::vector<std::string> reduced_scopes{"rpc", "identify"};

struct SignInContext {
    SessionHost& host;
    CommandPort& commands;
    const TokenEndpoints& endpoints;
    std::chrono::milliseconds authorize_deadline{120000};
    std::chrono::milliseconds command_deadline{12000};
};

// With `force` the stored token is not looked at.
boost::asio::awaitable<Result<SignedInUser>> sign_in(SignInContext& ctx, bool force, std::string client_id,
                                                     std::string client_secret);

// AUTHENTICATE with the token; the signed-in user from its reply.
boost::asio::awaitable<Result<SignedInUser>> authenticate(SignInContext& ctx, std::string access_token);

// AUTHORIZE with the scopes; the reply's "code".
boost::asio::awaitable<Result<std::string>> authorize(SignInContext& ctx, std::string client_id,
                                                      std::vector<std::string> scopes);

// Discord refused a scope (the outermost message says so).
bool is_scope_rejection(const Error& error);

// The user in an AUTHENTICATE reply's data.
SignedInUser signed_in_user(const nlohmann::json& data);

}  // namespace parlo::discord

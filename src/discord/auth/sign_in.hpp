#pragma once
// Signing a session in after Discord's READY: the stored token first (refreshed
// when it has expired or was refused), and only when no stored token works,
// Discord's approval prompt (AUTHORIZE), the code traded for a token, the
// token saved and used (AUTHENTICATE).
#include <chrono>
#include <expected>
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

// Why a sign-in did not sign in. The first ones came from the user or from a
// refusal: trying again on its own would only meet the same answer, so only
// the user's next action does. The last two are Discord going away or
// hanging: the link is tried again once Discord is back.
enum class SignInEnd {
    declined,            // Cancel in Discord's prompt, or no code in its answer
    approval_timed_out,  // nobody answered the prompt
    secret_refused,      // the token endpoint refused the application's credentials
    token_refused,       // Discord refused the token, and its refresh failed or there was none
    scopes_refused,      // Discord refused both scope lists
    refused,             // any other refusal, or a token endpoint in trouble
    link_lost,           // the link failed while signing in (closed, read or write error)
    discord_timed_out,   // Discord did not answer a command in time
};

// Discord went away or hung: the Discord watcher tries again, the token stays.
constexpr bool waits_for_discord(SignInEnd end) {
    return end == SignInEnd::link_lost || end == SignInEnd::discord_timed_out;
}

struct SignInFailure {
    base::Error error;  // its outermost message is the sentence a person reads
    SignInEnd end = SignInEnd::refused;
};

template <class T>
using SignInResult = std::expected<T, SignInFailure>;

struct SignedInUser {
    std::optional<std::string> id;
    std::optional<std::string> name;  // global name when not empty, else username
    // Set when a new approval was asked for and failed, and the stored token
    // signed in instead: why the approval failed.
    std::optional<SignInFailure> reapproval_failed;
    friend bool operator==(const SignedInUser& a, const SignedInUser& b) {
        return a.id == b.id && a.name == b.name && a.reapproval_failed.has_value() == b.reapproval_failed.has_value();
    }
};

// The contexts of a failed code exchange.
inline constexpr std::string_view exchange_context = "exchanging the Discord authorization code for a token";
inline constexpr std::string_view exchange_with_redirect_context =
    "exchanging the authorization code (with redirect URI http://localhost)";
// A declined approval: Discord's OAuth2 error "access_denied".
inline constexpr std::string_view declined_text = "Discord declined the sign-in (you clicked Cancel).";
// What a session that nobody asked for says when the stored sign-in no longer works.
inline constexpr std::string_view signed_out_text =
    "Discord no longer accepts the stored sign-in; click Connect to sign in again.";
inline constexpr std::string_view not_signed_in_text = "Not signed in to Discord; click Connect to sign in.";
inline constexpr std::string_view secret_refused_text =
    "Discord did not accept the Client ID and Client Secret; check both in Settings under Advanced, then click "
    "Connect.";
inline constexpr std::string_view service_refused_text =
    "The sign-in service did not accept this copy's built-in application; use your own Discord application in "
    "Settings under Advanced.";
inline constexpr std::string_view scopes_refused_text =
    "Discord refused the permissions Parlo asks for; if you use your own application, check that your Discord "
    "account owns it or is listed as an App Tester in the Developer Portal (see \"Use your own Discord "
    "application\" in the README), then click Connect.";
inline constexpr std::string_view refused_text =
    "Discord refused the sign-in; check the Client ID in Settings, then click Connect.";
inline constexpr std::string_view exchange_failed_text =
    "Discord did not give Parlo a token for the approval; click Connect to try again.";
inline constexpr std::string_view signin_link_lost_text =
    "Lost the connection to Discord while signing in; Parlo tries again when Discord is back.";
inline constexpr std::string_view signin_timed_out_text =
    "Discord did not answer while signing in; Parlo tries again when Discord is back.";

// Changing a member's volume needs "rpc.voice.write".
inline const std::vector<std::string> full_scopes{"rpc", "rpc.voice.read", "rpc.voice.write", "identify"};
inline const std::vector<std::string> reduced_scopes{"rpc", "identify"};

struct SignInContext {
    discord::overlay::SessionHost& host;
    discord::rpc::CommandPort& commands;
    const TokenEndpoints& endpoints;
    std::chrono::milliseconds authorize_deadline{120000};
    std::chrono::milliseconds command_deadline{12000};
    // A person's action started the session: Discord may show its approval
    // prompt. A session the program started by itself (at start-up, or when
    // Discord came back) signs in only with the stored token.
    bool may_ask = true;
};

// With `reauthorize` Discord asks for a new approval first: the stored token
// is not used unless that approval fails before a new token is saved, and it
// is never deleted for that.
boost::asio::awaitable<SignInResult<SignedInUser>> sign_in(SignInContext& ctx, bool reauthorize, std::string client_id,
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

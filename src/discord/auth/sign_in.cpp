#include "discord/auth/sign_in.hpp"

#include <algorithm>
#include <cctype>

#include "base/ids_and_time.hpp"
#include "discord/overlay/status.hpp"
#include "discord/rpc/object_fields.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "discord/link/error_texts.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::auth {
namespace {

using nlohmann::json;
constexpr std::string_view log_target = "parlo_lib::discord";
constexpr std::string_view approve_text = "Waiting for you to approve in Discord…";
constexpr std::string_view scope_retry_text =
    "Discord rejected the rpc.voice.read scope (it's private beta). Retrying with rpc and identify only…";

// Built outside the coroutines (g++ 12 and braced JSON lists in coroutine bodies).
json authenticate_payload(const std::string& access_token) {
    return json{{"cmd", "AUTHENTICATE"}, {"args", {{"access_token", access_token}}}};
}

json authorize_payload(const std::string& client_id, const std::vector<std::string>& scopes) {
    return json{{"cmd", "AUTHORIZE"}, {"args", {{"client_id", client_id}, {"scopes", scopes}}}};
}

// The token endpoint refused the grant: the refresh token will never work
// again with these credentials.
bool grant_refused(const base::Error& e) { return e.kind() == base::ErrorKind::token_rejected; }

// Discord answered AUTHENTICATE with an ERROR: it heard the token and does not
// take it. A timeout or a lost link says nothing about the token.
bool token_refused(const base::Error& e) {
    return e.kind() == base::ErrorKind::token_rejected || e.kind() == base::ErrorKind::rpc_refused;
}

bool usable_without_refresh(const storage::TokenSet& t) {
    return !t.access_token.empty() && (t.expires_at == 0 || t.expires_at > base::unix_now());
}

}  // namespace

bool is_scope_rejection(const base::Error& error) {
    return error.kind() == base::ErrorKind::rpc_refused && discord::link::names_scope_rejection(error.plain());
}

SignedInUser signed_in_user(const json& data) {
    SignedInUser user;
    const json* u = storage::json_member(data, "user");
    if (u == nullptr) return user;
    auto id = discord::rpc::id_member(*u, "id");
    if (id.kind == discord::rpc::IdField::Kind::snowflake) user.id = std::move(id.id);
    else if (id.kind == discord::rpc::IdField::Kind::not_a_snowflake)
        PARLO_WARN("parlo_lib::discord", "the signed-in user's \"id\" is not a Discord id; it was ignored");
    if (auto g = discord::rpc::name_member(*u, "global_name"); g && !g->empty())
        user.name = std::move(g);
    else
        user.name = discord::rpc::name_member(*u, "username");
    return user;
}

boost::asio::awaitable<base::Result<SignedInUser>> authenticate(SignInContext& ctx, std::string access_token) {
    auto reply = co_await ctx.commands.command(authenticate_payload(access_token), ctx.command_deadline);
    if (!reply) co_return fail(std::move(reply.error()));
    co_return signed_in_user(*reply);
}

boost::asio::awaitable<base::Result<std::string>> authorize(SignInContext& ctx, std::string client_id,
                                                      std::vector<std::string> scopes) {
    auto reply = co_await ctx.commands.command(authorize_payload(client_id, scopes), ctx.authorize_deadline);
    if (!reply) {
        // The user clicked Cancel in Discord's prompt.
        if (reply.error().kind() == base::ErrorKind::rpc_refused && !is_scope_rejection(reply.error()) &&
            discord::link::names_declined_approval(reply.error().plain()))
            co_return fail(base::Error(std::string(declined_text), std::move(reply.error())));
        co_return fail(std::move(reply.error()));
    }
    if (const std::string* code = storage::json_string_member(*reply, "code")) co_return *code;
    co_return base::fail("Discord AUTHORIZE did not return a code (was the request declined?)");
}

namespace {

// Signs in with the stored token, refreshed when it has expired; none when
// there is no usable token and the user must approve again. The token is
// deleted only when Discord refuses it and the token endpoint refuses its
// refresh (or there is none); a lost link, a timeout or an endpoint that
// cannot be reached ends the session and keeps it for the next try.
boost::asio::awaitable<std::optional<base::Result<SignedInUser>>> sign_in_with_stored_token(SignInContext& ctx,
                                                                                      const std::string& client_id,
                                                                                      const std::string& client_secret) {
    const base::ConfigDir& dir = ctx.host.config_dir();
    auto stored = storage::load_token(dir);
    if (!stored) co_return std::nullopt;
    storage::TokenSet t = std::move(*stored);
    bool refresh_refused = false;
    if (!usable_without_refresh(t) && !t.refresh_token.empty()) {
        auto refreshed = co_await refresh_tokens(ctx.endpoints, client_id, client_secret, t.refresh_token);
        if (refreshed) {
            t = std::move(*refreshed);
            (void)storage::save_token(dir, t);
        } else {
            // The expired token is still offered: Discord may take it.
            PARLO_WARN(log_target, "token refresh failed: " + refreshed.error().chain());
            if (grant_refused(refreshed.error())) {
                refresh_refused = true;
                storage::delete_token(dir);
            }
        }
    }
    if (t.access_token.empty()) co_return std::nullopt;

    auto user = co_await authenticate(ctx, t.access_token);
    if (user) co_return std::move(*user);
    PARLO_WARN(log_target, "authenticate with stored token failed: " + user.error().chain());
    if (!token_refused(user.error())) co_return fail(std::move(user.error()));
    if (!t.refresh_token.empty() && !refresh_refused) {
        auto again = co_await refresh_tokens(ctx.endpoints, client_id, client_secret, t.refresh_token);
        if (!again && !grant_refused(again.error())) co_return fail(std::move(again.error()));
        if (again) {
            (void)storage::save_token(dir, *again);
            auto second = co_await authenticate(ctx, again->access_token);
            if (second) co_return std::move(*second);
            if (!token_refused(second.error())) co_return fail(std::move(second.error()));
        }
    }
    storage::delete_token(dir);
    co_return std::nullopt;
}

// The user's approval in Discord: an authorization code. When Discord refuses
// the voice scope, asks once more without it.
boost::asio::awaitable<base::Result<std::string>> approval_code(SignInContext& ctx, const std::string& client_id) {
    set_status(ctx.host, discord::overlay::OverlayStatus::Authorizing, std::string(approve_text));
    auto code = co_await authorize(ctx, client_id, full_scopes);
    if (code || !is_scope_rejection(code.error())) co_return code;
    set_status(ctx.host, discord::overlay::OverlayStatus::Authorizing, std::string(scope_retry_text));
    PARLO_WARN(log_target, "rpc.voice.read rejected (" + code.error().plain() + "); retrying without that scope");
    code = co_await authorize(ctx, client_id, reduced_scopes);
    if (!code && is_scope_rejection(code.error()))
        co_return base::fail(
            "Discord rejected the RPC scopes. rpc.voice.read is private beta — if you aren't the app owner, "
            "add your Discord account as an App Tester in the Developer Portal, then try Connect again. (" +
            code.error().plain() + ")");
    co_return code;
}

// A token for the code: first without a redirect URI, then with ours when
// the endpoint asks for one.
boost::asio::awaitable<base::Result<storage::TokenSet>> token_for_code(SignInContext& ctx,
                                                                        const std::string& client_id,
                                                                        const std::string& client_secret,
                                                                        const std::string& code) {
    auto token = co_await exchange_code(ctx.endpoints, client_id, client_secret, code, std::nullopt);
    if (token) {
        PARLO_INFO(log_target, "token exchange succeeded without redirect_uri");
    } else if (is_redirect_rejection(token.error())) {
        PARLO_INFO(log_target, "token exchange without redirect_uri was rejected; retrying with " +
                                   std::string(redirect_uri));
        token = co_await exchange_code(ctx.endpoints, client_id, client_secret, code, std::string(redirect_uri));
        if (!token)
            token = std::unexpected(std::move(token.error()).context(std::string(exchange_with_redirect_context)));
    }
    if (!token)
        co_return fail(std::move(token.error()).context(std::string(exchange_context)));
    co_return token;
}

// A new approval that did not come to a token leaves the earlier sign-in as
// it was: the stored token, when there is one, signs in without asking again.
boost::asio::awaitable<base::Result<SignedInUser>> keep_earlier_sign_in(SignInContext& ctx, const std::string& client_id,
                                                                  const std::string& client_secret, base::Error failed) {
    auto earlier = co_await sign_in_with_stored_token(ctx, client_id, client_secret);
    if (!earlier || !*earlier) co_return fail(std::move(failed));
    SignedInUser user = std::move(**earlier);
    user.reapproval_failed = std::move(failed);
    co_return user;
}

}  // namespace

boost::asio::awaitable<base::Result<SignedInUser>> sign_in(SignInContext& ctx, bool reauthorize, std::string client_id,
                                                     std::string client_secret) {
    if (!reauthorize) {
        if (auto done = co_await sign_in_with_stored_token(ctx, client_id, client_secret)) co_return std::move(*done);
    }
    auto code = co_await approval_code(ctx, client_id);
    if (!code) {
        if (reauthorize) co_return co_await keep_earlier_sign_in(ctx, client_id, client_secret, std::move(code.error()));
        co_return fail(std::move(code.error()));
    }
    auto token = co_await token_for_code(ctx, client_id, client_secret, *code);
    if (!token) {
        if (reauthorize) co_return co_await keep_earlier_sign_in(ctx, client_id, client_secret, std::move(token.error()));
        co_return fail(std::move(token.error()));
    }
    if (auto saved = storage::save_token(ctx.host.config_dir(), *token); !saved)
        co_return fail(std::move(saved.error()));
    co_return co_await authenticate(ctx, token->access_token);
}

}  // namespace parlo::discord::auth

#include "discord/auth/sign_in.hpp"

#include <algorithm>
#include <cctype>

#include "base/ids_and_time.hpp"
#include "discord/overlay/status.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "base/ascii.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord {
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

// Discord refused the token (its invalid-token errors) or the token endpoint
// refused the grant: the token will never work again.
bool refused(const Error& e) { return e.kind() == ErrorKind::token_rejected; }

bool usable_without_refresh(const settings_store::TokenSet& t) {
    return !t.access_token.empty() && (t.expires_at == 0 || t.expires_at > unix_now());
}

}  // namespace

bool is_scope_rejection(const Error& error) {
    std::string t = ascii_lower(error.plain());
    auto has = [&](std::string_view s) { return t.find(s) != std::string::npos; };
    if (has("rpc.voice.read") || has("invalid_scope") || has("invalid scope") || has("unknown scope") ||
        has("missing scope"))
        return true;
    return has("scope") && (has("not whitelisted") || has("not authorised") || has("not authorized") ||
                            has("access denied") || has("unauthorized"));
}

SignedInUser signed_in_user(const json& data) {
    SignedInUser user;
    const json* u = json_member(data, "user");
    if (u == nullptr) return user;
    if (const std::string* id = json_string_member(*u, "id")) user.id = *id;
    if (const std::string* g = json_string_member(*u, "global_name"); g != nullptr && !g->empty())
        user.name = *g;
    else if (const std::string* n = json_string_member(*u, "username"))
        user.name = *n;
    return user;
}

boost::asio::awaitable<Result<SignedInUser>> authenticate(SignInContext& ctx, std::string access_token) {
    auto reply = co_await ctx.commands.command(authenticate_payload(access_token), ctx.command_deadline);
    if (!reply) co_return fail(std::move(reply.error()));
    co_return signed_in_user(*reply);
}

boost::asio::awaitable<Result<std::string>> authorize(SignInContext& ctx, std::string client_id,
                                                      std::vector<std::string> scopes) {
    auto reply = co_await ctx.commands.command(authorize_payload(client_id, scopes), ctx.authorize_deadline);
    if (!reply) co_return fail(std::move(reply.error()));
    if (const std::string* code = json_string_member(*reply, "code")) co_return *code;
    co_return fail("Discord AUTHORIZE did not return a code (was the request declined?)");
}

boost::asio::awaitable<Result<SignedInUser>> sign_in(SignInContext& ctx, bool force, std::string client_id,
                                                     std::string client_secret) {
    const ConfigDir& dir = ctx.host.config_dir();

    // The stored token, refreshed when it has expired. It is deleted only
    // when Discord or the token endpoint refuses it; a lost link, a timeout or
    // an unreachable endpoint ends the session and keeps it for the next try.
    if (!force) {
        if (auto stored = settings_store::load_token(dir)) {
            settings_store::TokenSet t = std::move(*stored);
            if (!usable_without_refresh(t) && !t.refresh_token.empty()) {
                auto refreshed = co_await refresh_tokens(ctx.endpoints, client_id, client_secret, t.refresh_token);
                if (refreshed) {
                    t = std::move(*refreshed);
                    (void)settings_store::save_token(dir, t);
                } else {
                    PARLO_WARN(log_target, "token refresh failed: " + refreshed.error().chain());
                    if (!refused(refreshed.error())) co_return fail(std::move(refreshed.error()));
                    settings_store::delete_token(dir);
                }
            }
            if (!t.access_token.empty()) {
                auto user = co_await authenticate(ctx, t.access_token);
                if (user) co_return std::move(*user);
                PARLO_WARN(log_target, "authenticate with stored token failed: " + user.error().chain());
                if (!refused(user.error())) co_return fail(std::move(user.error()));
                if (!t.refresh_token.empty()) {
                    auto again = co_await refresh_tokens(ctx.endpoints, client_id, client_secret, t.refresh_token);
                    if (!again && !refused(again.error())) co_return fail(std::move(again.error()));
                    if (again) {
                        (void)settings_store::save_token(dir, *again);
                        auto second = co_await authenticate(ctx, again->access_token);
                        if (second) co_return std::move(*second);
                        if (!refused(second.error())) co_return fail(std::move(second.error()));
                    }
                }
                settings_store::delete_token(dir);
            }
        }
    }

    // Approval in Discord.
    set_status(ctx.host, OverlayStatus::Authorizing, std::string(approve_text));
    auto code = co_await authorize(ctx, client_id, full_scopes);
    if (!code) {
        if (!is_scope_rejection(code.error())) co_return fail(std::move(code.error()));
        set_status(ctx.host, OverlayStatus::Authorizing, std::string(scope_retry_text));
        PARLO_WARN(log_target, "rpc.voice.read rejected (" + code.error().plain() + "); retrying without that scope");
        code = co_await authorize(ctx, client_id, reduced_scopes);
        if (!code) {
            if (is_scope_rejection(code.error()))
                co_return fail(
                    "Discord rejected the RPC scopes. rpc.voice.read is private beta — if you aren't the app owner, "
                    "add your Discord account as an App Tester in the Developer Portal, then try Connect again. (" +
                    code.error().plain() + ")");
            co_return fail(std::move(code.error()));
        }
    }

    // A token for the code: first without a redirect URI, then with ours when
    // the endpoint asks for one.
    auto token = co_await exchange_code(ctx.endpoints, client_id, client_secret, *code, std::nullopt);
    if (token) {
        PARLO_INFO(log_target, "token exchange succeeded without redirect_uri");
    } else if (is_redirect_rejection(token.error())) {
        PARLO_INFO(log_target, "token exchange without redirect_uri was rejected; retrying with " +
                                   std::string(redirect_uri));
        token = co_await exchange_code(ctx.endpoints, client_id, client_secret, *code, std::string(redirect_uri));
        if (!token)
            token = std::unexpected(std::move(token.error())
                                        .context("exchanging the authorization code (with redirect URI " +
                                                 std::string(redirect_uri) + ")"));
    }
    if (!token)
        co_return fail(std::move(token.error()).context("exchanging the Discord authorization code for a token"));

    if (auto saved = settings_store::save_token(dir, *token); !saved) co_return fail(std::move(saved.error()));
    co_return co_await authenticate(ctx, token->access_token);
}

}  // namespace parlo::discord

/*
 * Turns a chain of errors into one sentence for the user. It walks down from the outermost error
 * past the links that only name a step, stops at the first one with a message of its own, and
 * gives that message a capital letter and a closing mark.
 */
#include "discord/session/user_text.hpp"

#include <array>

#include "discord/auth/oauth.hpp"
#include "discord/auth/sign_in.hpp"
#include "discord/rpc/rpc.hpp"

namespace parlo::discord::session {
namespace {

// The contexts that name a step, not a failure: the user reads their cause.
bool names_a_step(const std::string& message) {
    const std::array<std::string_view, 5> steps = {discord::auth::exchange_context, discord::auth::exchange_with_redirect_context,
                                                   discord::auth::token_json_context, discord::rpc::sending_command_context,
                                                   discord::rpc::reading_reply_context};
    for (std::string_view step : steps)
        if (message == step) return true;
    return false;
}

std::string sentence(std::string text) {
    if (text.empty()) return "Something went wrong.";
    // Only ASCII letters are raised: "token refused" becomes "Token refused.", while a digit or a
    // non-ASCII first byte stays as it is.
    if (text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') text += '.';
    return text;
}

}  // namespace

std::string user_text(const base::Error& error) {
    const base::Error* e = &error;
    while (e->cause() != nullptr && names_a_step(e->plain())) e = e->cause();
    // Which host could not be reached, and what the network said.
    if (e->cause() != nullptr && e->plain().starts_with(discord::auth::unreachable_signin_context)) {
        // The innermost cause is the one added: a chain A, B, C whose A is the unreachable message
        // reads "A: C."
        const base::Error* why = e->cause();
        while (why->cause() != nullptr) why = why->cause();
        return sentence(e->plain() + ": " + why->plain());
    }
    return sentence(e->plain());
}

}  // namespace parlo::discord::session

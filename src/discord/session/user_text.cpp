#include "discord/session/user_text.hpp"

#include <array>

#include "discord/auth/oauth.hpp"
#include "discord/link/close_codes.hpp"
#include "discord/auth/sign_in.hpp"
#include "discord/rpc/rpc.hpp"

namespace parlo::discord::session {
namespace {

// The contexts that name a step, not a failure: the user reads their cause.
bool names_a_step(const std::string& message) {
    const std::array<std::string_view, 3> steps = {discord::auth::exchange_context,
                                                   discord::auth::exchange_with_redirect_context,
                                                   discord::auth::token_json_context};
    for (std::string_view step : steps)
        if (message == step) return true;
    return false;
}

// A command that could not be sent or whose answer could not be read: the
// link failed, and its own text names sockets and pipes.
bool names_the_link(const std::string& message) {
    return message == discord::rpc::sending_command_context || message == discord::rpc::reading_reply_context;
}

std::string sentence(std::string text) {
    if (text.empty()) return "Something went wrong.";
    if (text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
    // A closing bracket after the stop ("(was it declined?)") ends it too.
    const auto ends = [](char c) { return c == '.' || c == '!' || c == '?'; };
    const char last = text.back();
    const bool closed = last == ')' && text.size() > 1 && ends(text[text.size() - 2]);
    if (!ends(last) && !closed) text += '.';
    return text;
}

}  // namespace

std::string user_text(const base::Error& error) {
    const base::Error* e = &error;
    while (e->cause() != nullptr && names_a_step(e->plain())) e = e->cause();
    if (names_the_link(e->plain())) {
        // What Discord said when it closed the link is a sentence of its own.
        if (e->cause() != nullptr && discord::link::is_close_code_kind(e->cause()->kind())) return sentence(e->cause()->plain());
        return "Lost the connection to Discord.";
    }
    // Which host could not be reached, and what the network said.
    if (e->cause() != nullptr && e->plain().starts_with(discord::auth::unreachable_signin_context)) {
        const base::Error* why = e->cause();
        while (why->cause() != nullptr) why = why->cause();
        return sentence(e->plain() + ": " + why->plain());
    }
    return sentence(e->plain());
}

}  // namespace parlo::discord::session

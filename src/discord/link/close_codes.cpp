/*
 * Turns the number in a closed Discord link into an error kind, a sentence for the user and
 * finally one error. The number is looked up only in close_code_kind; the sentence is chosen from
 * the kind that returns, so both agree on every code. closed_by_discord joins the two and falls
 * back to the bare details.
 */
#include "discord/link/close_codes.hpp"

namespace parlo::discord::link {

base::ErrorKind close_code_kind(std::int64_t code) {
    switch (code) {
        case 4000: return base::ErrorKind::client_id_refused;
        case 4001: return base::ErrorKind::origin_refused;
        case 4002: return base::ErrorKind::rate_limited;
        case 4003: return base::ErrorKind::token_revoked;
        default: return base::ErrorKind::other;
    }
}

std::optional<std::string> close_code_text(std::int64_t code, std::string_view origin) {
    // A kind added to close_code_kind needs a case here too: without a sentence, closed_by_discord
    // drops the kind along with the code.
    switch (close_code_kind(code)) {
        case base::ErrorKind::client_id_refused: return "Invalid Client ID. Check the value in Settings.";
        case base::ErrorKind::origin_refused:
            return "Invalid origin. The app will try Discord IPC first (no RPC Origin needed). If you're on WebSocket "
                   "fallback, the official Discord app may have rejected Origin " +
                   std::string(origin) + ".";
        case base::ErrorKind::rate_limited: return "Discord rate-limited the RPC connection. Wait a moment and try again.";
        case base::ErrorKind::token_revoked: return "The access token was revoked. Use Re-authorize in Settings.";
        default: return std::nullopt;
    }
}

base::Error closed_by_discord(std::optional<std::int64_t> code, std::string details, std::string_view origin) {
    if (!code) return base::Error(std::move(details));
    std::optional<std::string> text = close_code_text(*code, origin);
    if (!text) return base::Error(std::move(details));
    // The cause carries the kind, and a context keeps its cause's kind.
    return base::Error(std::move(*text), base::Error(std::move(details), close_code_kind(*code)));
}

// Kept by hand in step with the switch in close_code_kind.
bool is_close_code_kind(base::ErrorKind kind) {
    return kind == base::ErrorKind::client_id_refused || kind == base::ErrorKind::origin_refused ||
           kind == base::ErrorKind::rate_limited || kind == base::ErrorKind::token_revoked;
}

}  // namespace parlo::discord::link

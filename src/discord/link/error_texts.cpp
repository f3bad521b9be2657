/*
 * Decides by substring search which refusal an error text describes. Each rule is independent and
 * keeps no state; some search a lower-case copy, the others the text as it came.
 */
#include "discord/link/error_texts.hpp"

#include <string>

#include "base/ascii.hpp"

namespace parlo::discord::link {
namespace {

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool names_bad_credentials(std::string_view text) { return holds(text, "credentials"); }

bool names_origin_rejection(std::string_view text) {
    // The lower-case copy is made only when the digits are absent.
    return holds(text, "4001") || holds(base::ascii_lower(text), "origin");
}

bool names_scope_rejection(std::string_view text) {
    const std::string t = base::ascii_lower(text);
    auto has = [&](std::string_view s) { return holds(t, s); };
    if (has("rpc.voice.read") || has("rpc.voice.write") || has("invalid_scope") || has("invalid scope") || has("unknown scope") ||
        has("missing scope"))
        return true;
    // "scope" alone proves nothing, so a refusal must stand beside it: "Scope not whitelisted"
    // matches, "scope list" does not.
    return has("scope") && (has("not whitelisted") || has("not authorised") || has("not authorized") ||
                            has("access denied") || has("unauthorized"));
}

// Case and underscore count: "access denied" does not match.
bool names_declined_approval(std::string_view text) { return holds(text, "access_denied"); }

bool names_redirect_rejection(std::string_view text) {
    const std::string t = base::ascii_lower(text);
    return holds(t, "redirect") || holds(t, "invalid_request");
}

}  // namespace parlo::discord::link

#pragma once
// The few places where the program reads the text of an error from Discord or
// its token endpoint, because no code tells the case apart. Every rule that
// looks into such a text is here, with why it must; a branch that has a code
// (a WebSocket close code, an HTTP status, an RPC error code, an ErrorKind)
// uses the code and asks these only for what the code leaves open. Each takes
// the outermost message of an error (`base::Error::plain`).
#include <string_view>

namespace parlo::discord::link {

// Discord refuses a client's credentials with the generic RPC error 1000, or
// in a token endpoint's description; only the words name the credentials.
// True when the text holds "credentials".
bool names_bad_credentials(std::string_view text);

// Discord's WebSocket server refuses a wrong Origin before the WebSocket
// exists, with an HTTP answer (403) that has no close code; only its reason
// and body say it is the Origin. True when the text holds "4001", or
// "origin" in any case.
bool names_origin_rejection(std::string_view text);

// Discord answers AUTHORIZE with the OAuth2 error 5000 for every refusal;
// only the message tells a refused scope from the others. True when the text,
// in any case, names rpc.voice.read or rpc.voice.write, an invalid, unknown or missing scope, or
// "scope" with not whitelisted, not authorised/authorized, access denied or
// unauthorized.
bool names_scope_rejection(std::string_view text);

// The user's Cancel in Discord's approval prompt is the same OAuth2 error
// 5000; only the message holds the OAuth2 word "access_denied".
bool names_declined_approval(std::string_view text);

// A code exchange without a redirect URI that the token endpoint wants with
// one: its refusal shares status 400 and "invalid_request" with other faults
// of a request, and the error reaching the retry carries neither. True when
// the text, in any case, holds "redirect" or "invalid_request".
bool names_redirect_rejection(std::string_view text);

}  // namespace parlo::discord::link

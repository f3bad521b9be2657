#pragma once
// The sentence a person is shown for an error that ended a session. The log
// keeps the whole chain; the pages get one sentence that says what happened.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace parlo::discord::session {

// What the user reads after a new approval failed while the stored token
// still signs in.
inline constexpr std::string_view still_signed_in_text = "Parlo is still signed in as before.";

// The error's own message when it is one; for a message that only says
// where it failed ("exchanging ... for a token"), the sentence of its cause;
// for a command the link failed ("reading RPC reply"), that the connection
// was lost, without the link's own words. Always starts with a capital
// letter and ends with a full stop.
std::string user_text(const base::Error& error);

}  // namespace parlo::discord::session

#pragma once
// What Discord means when it closes a link with a code: the same codes come in
// an IPC CLOSE frame and in a WebSocket close frame, and both links turn them
// into the same sentence and kind here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace parlo::discord::link {

// The kind of a close code Discord gives a meaning to (4000 to 4003); other
// for any other code.
base::ErrorKind close_code_kind(std::int64_t code);

// The sentence shown for a close code Discord gives a meaning to; none for
// any other code. `origin` is the WebSocket Origin, named by 4001.
std::optional<std::string> close_code_text(std::int64_t code, std::string_view origin);

// The error of a link that Discord closed. `details` is the link's own account
// of it, with the code and Discord's reason (already escaped). For a code of
// the table the error is its sentence, of its kind, caused by `details`, so the
// code and the reason reach the log but not the user; for any other code (or
// none) the error is `details` alone.
base::Error closed_by_discord(std::optional<std::int64_t> code, std::string details, std::string_view origin);

// True for the kinds `close_code_kind` gives.
bool is_close_code_kind(base::ErrorKind kind);

}  // namespace parlo::discord::link

#pragma once
// The start-at-login entry: when present, the system starts the program at
// login with the single argument "--autostart". Linux: an XDG autostart
// desktop file; Windows: a value under the user's Run key.
#include <string>

#include "base/error.hpp"

namespace parlo::storage {

// The one argument the entry starts the program with.
inline constexpr const char* autostart_argument = "--autostart";

// Creates (true) or removes (false) the entry for this executable. Removing an
// entry that does not exist succeeds.
base::Status set_start_at_login(bool enabled);

// Whether the entry exists.
bool start_at_login_registered();

// Whether the option starts on when the user has not chosen: only for an
// installed program, never for one run from a build or source folder.
bool start_at_login_by_default();

// What the option is called on this system, as the tray and the settings window
// show it: "Launch at Windows startup", "Launch at login".
const char* start_at_login_label();

}  // namespace parlo::storage

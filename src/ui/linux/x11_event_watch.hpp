#pragma once
// X11 notices read on the main thread: a display connection of its own,
// read by a socket notifier whenever the X server has sent something.
#include <functional>
#include <optional>

#include "base/error.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace parlo::ui {

// Which notices count, given the connection they come on.
using X11Matcher = std::function<bool(const XEvent&)>;

// Opens the connection, has `make_matcher` make the test of the notices on
// it, selects the notices of `mask` on `window` (the root window when none)
// and, each time the notices that have come are read, calls `on_match` once
// when the test held for any of them. The connection and its notifier live
// for the rest of the process.
base::Status watch_x11_events(long mask, std::optional<Window> window,
                              const std::function<X11Matcher(Display*)>& make_matcher,
                              std::function<void()> on_match);

}  // namespace parlo::ui

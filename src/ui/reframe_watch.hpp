#pragma once
// Notice that the window manager put a window into a new frame (on every
// show, and again when the window manager restarts). On X11 the frame is a
// window of its own that takes input; the window manager gives it the
// client's input shape only when told that shape changed, so a window that
// lets clicks through must announce its shape again after each new frame.
// Windows has no such frame: there the watch never fires.
#include <cstdint>
#include <functional>

#include "base/error.hpp"

namespace parlo::ui {

// Calls `on_reframed` on the main thread each time `native_window` gets a new
// frame. Installed once, never removed.
base::Status watch_reframing(std::uintptr_t native_window, std::function<void()> on_reframed);

}  // namespace parlo::ui

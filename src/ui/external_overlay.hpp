#pragma once
// Marks the overlay's native window as one that compositors of game sessions
// must draw above the fullscreen game. gamescope (the Steam Deck's gaming
// mode, SteamOS, Bazzite, ChimeraOS) puts ordinary always-on-top windows
// below the game and composites a window on top only when it carries the X
// property GAMESCOPE_EXTERNAL_OVERLAY = 1 (CARDINAL, 32-bit). Other window
// managers ignore the property. Windows has no such compositor: nothing to do.
#include <cstdint>

#include "base/error.hpp"

namespace parlo::ui {

// Main thread, once the native window exists; the mark stays on the window
// through hiding and showing.
base::Status mark_external_overlay(std::uintptr_t native_window);

}  // namespace parlo::ui

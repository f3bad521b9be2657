#pragma once
// Process-wide preparations that differ per platform and must happen before
// the QApplication exists.
namespace parlo::app {

// Chooses the windowing backend: on a Wayland session the program runs
// through XWayland, where always-on-top, raising and pointer polling work.
void choose_window_system();

}  // namespace parlo::app

#pragma once
// Process-wide preparations that differ per platform and must happen before
// the QApplication exists.
namespace parlo::app {

// Chooses the windowing backend: on a Wayland session the program runs
// through XWayland, where always-on-top, raising and pointer polling work.
void choose_window_system();

// Sets up the allocator before any thread starts: few heaps shared by the
// threads, and freed memory handed back soon, so a large channel's passing
// copies of the member list do not stay resident.
void tune_memory();

}  // namespace parlo::app

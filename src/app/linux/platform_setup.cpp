#include "app/platform_setup.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace parlo::app {

void choose_window_system() {
    // An explicit choice by the user stays; otherwise a Wayland session gets
    // the X11 backend through XWayland.
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr || (session && std::strcmp(session, "wayland") == 0);
    if (wayland) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void tune_memory() {
    // glibc gives each thread that allocates its own arena, each holding on
    // to what it freed; two arenas serve the main thread and the runtime's
    // workers without contention that shows.
    ::mallopt(M_ARENA_MAX, 2);
    // Free space at the top of a heap goes back to the system from 128 KiB.
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace parlo::app

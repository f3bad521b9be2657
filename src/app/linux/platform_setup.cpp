#include "app/platform_setup.hpp"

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

}  // namespace parlo::app

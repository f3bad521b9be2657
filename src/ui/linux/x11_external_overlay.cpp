// X11 (and XWayland): the property is set through a short-lived connection of
// its own; it stays on the window after the connection closes.
#include "ui/external_overlay.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace parlo::ui {

base::Status mark_external_overlay(std::uintptr_t native_window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return base::fail("cannot open the X display");
    const Atom property = XInternAtom(display, "GAMESCOPE_EXTERNAL_OVERLAY", False);
    // Format 32 takes the values as longs, whatever their size on the wire.
    const long on = 1;
    XChangeProperty(display, static_cast<Window>(native_window), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&on), 1);
    XSync(display, False);
    XCloseDisplay(display);
    return {};
}

}  // namespace parlo::ui

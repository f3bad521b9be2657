// X11: the button mask of the core pointer, which the server reports even
// while another client (the window manager) holds a grab.
#include "ui/pointer_buttons.hpp"

#include <X11/Xlib.h>

namespace parlo::ui {

bool pointer_button_held() {
    // Kept for the rest of the process.
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Window root, child;
    int root_x, root_y, x, y;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask))
        return false;
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

}  // namespace parlo::ui

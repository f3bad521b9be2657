// The pointer seen through X11: the chord thread keeps its own connection to
// the display and asks it for the pointer, the button mask and the overlay
// window's mapped state and rectangle.
#include "mouse_chord/pointer_probe.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace parlo::mouse_chord {
namespace {

class X11PointerProbe : public PointerProbe {
public:
    X11PointerProbe(Display* display, Window window) : display_(display), window_(window) {}
    ~X11PointerProbe() override { XCloseDisplay(display_); }

    PointerReading read() override {
        PointerReading reading;
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display_, window_, &attrs) == 0 || attrs.map_state != IsViewable) {
            reading.where = PointerReading::Where::Hidden;
            return reading;
        }
        Window root = DefaultRootWindow(display_);
        Window root_ret, child;
        int root_x, root_y, win_x, win_y;
        unsigned int mask;
        if (!XQueryPointer(display_, root, &root_ret, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return reading;
        int left, top;
        if (!XTranslateCoordinates(display_, window_, root, 0, 0, &left, &top, &child)) return reading;
        const int right = left + attrs.width + 2 * attrs.border_width;
        const int bottom = top + attrs.height + 2 * attrs.border_width;
        if (root_x < left || root_x >= right || root_y < top || root_y >= bottom) return reading;
        reading.where = PointerReading::Where::Over;
        reading.left_down = (mask & Button1Mask) != 0;
        reading.right_down = (mask & Button3Mask) != 0;
        return reading;
    }

private:
    Display* display_;
    Window window_;
};

}  // namespace

Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the X display");
    return std::make_unique<X11PointerProbe>(display, static_cast<Window>(native_window));
}

}  // namespace parlo::mouse_chord

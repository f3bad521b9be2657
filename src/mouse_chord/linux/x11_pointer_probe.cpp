// The pointer seen through X11: the chord thread keeps its own connection to
// the display and asks it for the pointer and the button mask; the overlay
// window's mapped state and rectangle follow its structure events.
#include "mouse_chord/pointer_probe.hpp"

#include <chrono>

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace parlo::mouse_chord {
namespace {

class X11PointerProbe : public PointerProbe {
public:
    X11PointerProbe(Display* display, Window window) : display_(display), window_(window) {
        // Map, unmap and resize of the overlay arrive as events on this
        // connection, so a poll asks the server only for the pointer.
        XSelectInput(display_, window_, StructureNotifyMask);
    }
    ~X11PointerProbe() override { XCloseDisplay(display_); }

    PointerReading read() override {
        PointerReading reading;
        if (!refresh_window()) {
            reading.where = PointerReading::Where::Hidden;
            return reading;
        }
        // The pointer relative to the window's inner top-left corner.
        Window root_ret, child;
        int root_x, root_y, x, y;
        unsigned int mask;
        if (!XQueryPointer(display_, window_, &root_ret, &child, &root_x, &root_y, &x, &y, &mask)) return reading;
        const int border = attrs_.border_width;
        if (x < -border || x >= attrs_.width + border || y < -border || y >= attrs_.height + border) return reading;
        reading.where = PointerReading::Where::Over;
        reading.left_down = (mask & Button1Mask) != 0;
        reading.right_down = (mask & Button3Mask) != 0;
        return reading;
    }

private:
    // Re-reads the window's attributes when an event says they changed (or
    // once a second, in case a change came without one); true while viewable.
    bool refresh_window() {
        bool changed = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (changed || !attrs_valid_ || now - attrs_read_ >= std::chrono::seconds(1)) {
            attrs_valid_ = XGetWindowAttributes(display_, window_, &attrs_) != 0;
            attrs_read_ = now;
        }
        return attrs_valid_ && attrs_.map_state == IsViewable;
    }

    Display* display_;
    Window window_;
    XWindowAttributes attrs_{};
    bool attrs_valid_ = false;
    std::chrono::steady_clock::time_point attrs_read_{};
};

}  // namespace

Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the X display");
    return std::make_unique<X11PointerProbe>(display, static_cast<Window>(native_window));
}

}  // namespace parlo::mouse_chord

// The pointer seen through X11: the chord thread keeps its own connection to
// the display and asks it for the pointer and the button mask; the overlay
// window's mapped state and rectangle follow its structure events, and raw
// button events tell the thread when a look is worth taking.
#include "click_chord/pointer_probe.hpp"

#include <poll.h>

#include <chrono>
#include <utility>

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#undef Status

namespace parlo::click_chord {
namespace {

class X11PointerProbe : public PointerProbe {
public:
    X11PointerProbe(Display* display, Window window) : display_(display), window_(window) {
        // Map, unmap and resize of the overlay arrive as events on this
        // connection, so a poll asks the server only for the pointer.
        XSelectInput(display_, window_, StructureNotifyMask);
        raw_buttons_ = select_raw_buttons();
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

    bool wait_for_input(std::chrono::milliseconds limit) override {
        if (!raw_buttons_) return false;
        if (!take_events()) {
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(limit.count()));
            take_events();
        }
        return true;
    }

private:
    // Every button press and release of every device, whichever window gets
    // it (click-through or not): XInput 2's raw events on the root window.
    bool select_raw_buttons() {
        int opcode = 0, first_event = 0, first_error = 0;
        if (!XQueryExtension(display_, "XInputExtension", &opcode, &first_event, &first_error)) return false;
        int major = 2, minor = 2;
        if (XIQueryVersion(display_, &major, &minor) != Success) return false;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        return XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1) == Success;
    }

    // Takes every event queued on the connection; true when there was one.
    // Anything but a button event concerns the window and marks its
    // attributes for a new read.
    bool take_events() {
        bool any = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            any = true;
            if (event.type != GenericEvent) window_changed_ = true;
        }
        return any;
    }

    // Re-reads the window's attributes when an event says they changed (or
    // once a second, in case a change came without one); true while viewable.
    bool refresh_window() {
        take_events();
        const bool changed = std::exchange(window_changed_, false);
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
    bool window_changed_ = false;
    bool raw_buttons_ = false;
    std::chrono::steady_clock::time_point attrs_read_{};
};

}  // namespace

base::Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return base::fail("cannot open the X display");
    return std::make_unique<X11PointerProbe>(display, static_cast<Window>(native_window));
}

}  // namespace parlo::click_chord

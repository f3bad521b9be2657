// X11: the window manager announces the active window in the root window's
// _NET_ACTIVE_WINDOW property; a change of that property is a foreground
// change. So is the active window going fullscreen (or leaving it), which a
// game does after it came to the front: its _NET_WM_STATE changes, watched
// on each window that becomes active. A second display connection, read by a
// socket notifier on the main thread, receives the property notices.
#include "ui/foreground_watcher.hpp"
#include "ui/linux/x11_event_watch.hpp"

#include <X11/Xatom.h>

namespace parlo::ui::topmost {
namespace {

// Has the active window's property notices sent on this connection too.
void watch_active_window(Display* display, Atom active) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success)
        return;
    if (data != nullptr && type == XA_WINDOW && format == 32 && count == 1) {
        const Window window = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
        // A window that is already gone gives an error, which Qt's Xlib
        // error handler drops.
        if (window != 0) XSelectInput(display, window, PropertyChangeMask);
    }
    if (data != nullptr) XFree(data);
}

}  // namespace

base::Status watch_foreground_changes(std::function<void()> on_change) {
    const auto make_matcher = [](Display* display) -> X11Matcher {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Window root = DefaultRootWindow(display);
        watch_active_window(display, active);
        return [display, active, state, root](const XEvent& event) {
            if (event.type != PropertyNotify) return false;
            if (event.xproperty.window == root) {
                if (event.xproperty.atom != active) return false;
                watch_active_window(display, active);
                return true;
            }
            // Windows that were active before stay watched; a change of
            // theirs only raises the overlay once more.
            return event.xproperty.atom == state;
        };
    };
    return watch_x11_events(PropertyChangeMask, std::nullopt, make_matcher, std::move(on_change));
}

}  // namespace parlo::ui::topmost

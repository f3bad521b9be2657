// X11: the window manager announces the active window in the root window's
// _NET_ACTIVE_WINDOW property; a change of that property is a foreground
// change. A second display connection, read by a socket notifier on the main
// thread, receives the property notices.
#include <QObject>
#include <QSocketNotifier>

#include "ui/foreground_watcher.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace parlo::ui::topmost {

base::Status watch_foreground_changes(std::function<void()> on_change) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return base::fail("cannot open the X display");
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XFlush(display);
    // Lives for the rest of the process, like the display connection.
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [display, active, on_change = std::move(on_change)] {
                         bool changed = false;
                         while (XPending(display) > 0) {
                             XEvent event;
                             XNextEvent(display, &event);
                             if (event.type == PropertyNotify && event.xproperty.atom == active) changed = true;
                         }
                         if (changed) on_change();
                     });
    return {};
}

}  // namespace parlo::ui::topmost

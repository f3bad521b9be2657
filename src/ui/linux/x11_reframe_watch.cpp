// X11: a second display connection asks for the structure notices of the
// overlay's window; a ReparentNotify into anything but the root window is a
// new frame. The connection is read by a socket notifier on the main thread.
#include <QObject>
#include <QSocketNotifier>

#include "ui/reframe_watch.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace parlo::ui {

base::Status watch_reframing(std::uintptr_t native_window, std::function<void()> on_reframed) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return base::fail("cannot open the X display");
    const Window window = static_cast<Window>(native_window);
    XSelectInput(display, window, StructureNotifyMask);
    XFlush(display);
    // Lives for the rest of the process, like the display connection.
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [display, window, on_reframed = std::move(on_reframed)] {
                         bool reframed = false;
                         while (XPending(display) > 0) {
                             XEvent event;
                             XNextEvent(display, &event);
                             if (event.type == ReparentNotify && event.xreparent.window == window &&
                                 event.xreparent.parent != DefaultRootWindow(display))
                                 reframed = true;
                         }
                         if (reframed) on_reframed();
                     });
    return {};
}

}  // namespace parlo::ui

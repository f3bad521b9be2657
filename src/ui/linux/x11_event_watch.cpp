/*
 * Opens a connection to the X server for one watch and drains it in a handler run by the calling
 * thread's event loop.
 */
#include <QObject>
#include <QSocketNotifier>

#include "ui/linux/x11_event_watch.hpp"

namespace parlo::ui {

base::Status watch_x11_events(long mask, std::optional<Window> window,
                              const std::function<X11Matcher(Display*)>& make_matcher,
                              std::function<void()> on_match) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return base::fail("cannot open the X display");
    X11Matcher matches = make_matcher(display);
    XSelectInput(display, window.value_or(DefaultRootWindow(display)), mask);
    // XSelectInput only fills Xlib's buffer; without the flush the server might not learn of the
    // mask.
    XFlush(display);
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [display, matches = std::move(matches), on_match = std::move(on_match)] {
                         bool matched = false;
                         // Empties the queue: events Xlib has already read no longer make the
                         // socket readable, so any left here would wait for the next traffic.
                         while (XPending(display) > 0) {
                             XEvent event;
                             XNextEvent(display, &event);
                             if (matches(event)) matched = true;
                         }
                         if (matched) on_match();
                     });
    return {};
}

}  // namespace parlo::ui

// X11: the window manager announces the active window in the root window's
// _NET_ACTIVE_WINDOW property; a change of that property is a foreground
// change. A second display connection, read by a socket notifier on the main
// thread, receives the property notices.
#include "ui/foreground_watcher.hpp"
#include "ui/linux/x11_event_watch.hpp"

namespace parlo::ui::topmost {

base::Status watch_foreground_changes(std::function<void()> on_change) {
    const auto make_matcher = [](Display* display) -> X11Matcher {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        return [active](const XEvent& event) { return event.type == PropertyNotify && event.xproperty.atom == active; };
    };
    return watch_x11_events(PropertyChangeMask, std::nullopt, make_matcher, std::move(on_change));
}

}  // namespace parlo::ui::topmost

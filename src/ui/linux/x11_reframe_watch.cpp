// X11: a second display connection asks for the structure notices of the
// overlay's window; a ReparentNotify into anything but the root window is a
// new frame. The connection is read by a socket notifier on the main thread.
#include "ui/reframe_watch.hpp"
#include "ui/linux/x11_event_watch.hpp"

namespace parlo::ui {

base::Status watch_reframing(std::uintptr_t native_window, std::function<void()> on_reframed) {
    const Window window = static_cast<Window>(native_window);
    const auto make_matcher = [window](Display* display) -> X11Matcher {
        const Window root = DefaultRootWindow(display);
        return [window, root](const XEvent& event) {
            return event.type == ReparentNotify && event.xreparent.window == window && event.xreparent.parent != root;
        };
    };
    return watch_x11_events(StructureNotifyMask, window, make_matcher, std::move(on_reframed));
}

}  // namespace parlo::ui

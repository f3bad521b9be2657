// X11: the window manager stacks the overlay, and a bare raise is not the
// way to ask it everywhere:
// - xfwm4 takes a client's plain XRaiseWindow (stack Above, no sibling) for a
//   wish to be activated and gives the overlay the keyboard focus; a restack
//   just above a named sibling is only a restack. So the overlay is put just
//   above the active window (ICCCM's XReconfigureWMWindow: the sibling is
//   another client's, so the request goes to the window manager as a
//   synthetic ConfigureRequest), and left where it is while nothing is active.
// - openbox keeps a focused fullscreen window in a layer above every
//   always-on-top one, into which only that window's transients follow it.
//   While the active window is fullscreen the overlay says it belongs to it
//   (WM_TRANSIENT_FOR), and stops saying so once another window is active.
//   Minimizing that window takes the overlay along, and restoring it brings
//   the overlay back (so does the tray's Show).
//   xfwm4 keeps always-on-top windows above fullscreen ones, and there a
//   transient would leave that band for its owner's, below the game as soon
//   as the game is raised: under it the overlay never claims an owner.
// The requests go over a connection of the overlay's own; an error on it (a
// window that just went away) is dropped by Qt's Xlib error handler.
#include <QWidget>

#include <string>
#include <vector>

#include "ui/raise_window.hpp"

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace parlo::ui::topmost {
namespace {

Display* connection() {
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

// The first `count` items of a property of 32-bit items, as longs.
std::vector<unsigned long> property_items(Display* d, Window w, Atom property, Atom type, long count) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, count, False, type, &actual, &format, &n, &after, &data) == Success &&
        data != nullptr) {
        if (actual == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + n);
        }
        XFree(data);
    }
    return out;
}

Window active_window(Display* d) {
    const auto items = property_items(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 1);
    return items.empty() ? 0 : static_cast<Window>(items.front());
}

// The window manager's name, as it announces itself (EWMH's supporting
// window); empty when it does not.
std::string window_manager_name(Display* d) {
    const auto check = property_items(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 1);
    if (check.empty()) return {};
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, static_cast<Window>(check.front()), XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &n, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) name.assign(reinterpret_cast<const char*>(data), n);
        XFree(data);
    }
    return name;
}

// Whether the window's _NET_WM_STATE holds `state` ("_NET_WM_STATE_...").
bool in_state(Display* d, Window w, const char* state) {
    const Atom wanted = XInternAtom(d, state, False);
    for (unsigned long item : property_items(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 64))
        if (item == wanted) return true;
    return false;
}

}  // namespace

void raise_to_top(QWidget* window) {
    Display* d = connection();
    if (d == nullptr) return;
    const auto self = static_cast<Window>(window->winId());
    const Window active = active_window(d);
    const Window above = active == self ? 0 : active;

    Window owner = 0;
    const bool has_owner = XGetTransientForHint(d, self, &owner) != 0 && owner != 0;
    const bool above_fullscreen_anyway = window_manager_name(d) == "Xfwm4";
    if (above != 0 && !above_fullscreen_anyway && in_state(d, above, "_NET_WM_STATE_FULLSCREEN")) {
        if (!has_owner || owner != above) XSetTransientForHint(d, self, above);
    } else if (has_owner && above != 0) {
        // Another window is active (the overlay itself, or none, leaves the
        // fullscreen window where it is). The overlay never has an owner of
        // the program's own.
        XDeleteProperty(d, self, XA_WM_TRANSIENT_FOR);
    }
    if (above != 0) {
        XWindowChanges changes{};
        changes.sibling = above;
        changes.stack_mode = Above;
        XReconfigureWMWindow(d, self, DefaultScreen(d), CWSibling | CWStackMode, &changes);
    }
    XFlush(d);
}

}  // namespace parlo::ui::topmost

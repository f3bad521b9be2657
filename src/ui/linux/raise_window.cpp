#include <QWidget>

#include "ui/raise_window.hpp"

namespace parlo::ui::topmost {
// On X11 a raise is a restacking request to the window manager; it never
// moves the keyboard focus.
void raise_to_top(QWidget* window) { window->raise(); }
}  // namespace parlo::ui::topmost

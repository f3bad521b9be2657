/*
 * Passes the widget's native handle on; winId creates one if needed.
 */
#include <QWidget>

#include "ui/raise_window.hpp"
#include "ui/windows/native_raise.hpp"

namespace parlo::ui::topmost {
void raise_to_top(QWidget* window) { raise_native_to_top(reinterpret_cast<HWND>(window->winId())); }
}  // namespace parlo::ui::topmost

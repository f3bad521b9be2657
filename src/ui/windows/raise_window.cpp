#include <windows.h>

#include <QWidget>

#include "ui/raise_window.hpp"

namespace parlo::windows::topmost {
void raise_to_top(QWidget* window) {
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}
}  // namespace parlo::windows::topmost

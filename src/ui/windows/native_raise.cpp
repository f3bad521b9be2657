#include "ui/windows/native_raise.hpp"

namespace parlo::ui::topmost {
void raise_native_to_top(HWND window) {
    // Asynchronous, so a window of another thread never blocks the caller.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}
}  // namespace parlo::ui::topmost

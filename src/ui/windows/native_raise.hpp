#pragma once
// The Win32 half of raise_to_top, for any native window.
#include <windows.h>

namespace parlo::ui::topmost {
void raise_native_to_top(HWND window);
}  // namespace parlo::ui::topmost

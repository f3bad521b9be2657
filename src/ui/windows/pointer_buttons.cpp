/*
 * Polls the left, right and middle mouse buttons; the top bit means down now.
 */
#include "ui/pointer_buttons.hpp"

#include <windows.h>

#include <initializer_list>

namespace parlo::ui {
bool pointer_button_held() {
    for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
        if (GetAsyncKeyState(button) & 0x8000) return true;
    return false;
}
}  // namespace parlo::ui

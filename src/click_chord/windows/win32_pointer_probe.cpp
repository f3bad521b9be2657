// The pointer seen through Win32: cursor position, the overlay's window
// rectangle and the asynchronous (physical) state of the two buttons.
#include <windows.h>

#include "click_chord/pointer_probe.hpp"

namespace parlo::click_chord {
namespace {

// The mask keeps the high bit, set while the key is down. The low bit can report a press since an
// earlier call, so a plain non-zero test would count buttons already released.
bool button_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

class Win32PointerProbe : public PointerProbe {
public:
    explicit Win32PointerProbe(HWND window) : window_(window) {}

    PointerReading read() override {
        PointerReading reading;
        if (!IsWindowVisible(window_)) {
            reading.where = PointerReading::Where::Hidden;
            return reading;
        }
        POINT pt;
        RECT rect;
        // A failed query returns the reading as it was constructed.
        if (!GetCursorPos(&pt) || !GetWindowRect(window_, &rect)) return reading;
        // The right and bottom edges lie outside a Win32 rectangle: with left 100 and right 300, x
        // = 299 is over the window and x = 300 is not.
        if (pt.x < rect.left || pt.x >= rect.right || pt.y < rect.top || pt.y >= rect.bottom) return reading;
        reading.where = PointerReading::Where::Over;
        reading.left_down = button_down(VK_LBUTTON);
        reading.right_down = button_down(VK_RBUTTON);
        return reading;
    }

private:
    HWND window_;
};

}  // namespace

base::Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window) {
    return std::make_unique<Win32PointerProbe>(reinterpret_cast<HWND>(native_window));
}

}  // namespace parlo::click_chord

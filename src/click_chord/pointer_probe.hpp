#pragma once
// The platform's view of the pointer for the click chord: whether the overlay
// is visible, whether the pointer is over its outer rectangle, and the
// physical state of the two main buttons. Used only from the chord thread.
#include <chrono>
#include <cstdint>
#include <memory>

#include "base/error.hpp"
#include "click_chord/chord_state.hpp"

namespace parlo::click_chord {

class PointerProbe {
public:
    virtual ~PointerProbe() = default;
    // A failed query of the pointer or of the window counts as Outside.
    virtual PointerReading read() = 0;
    // Blocks until a mouse button goes down or up anywhere, the overlay window
    // changes, or `limit` passes; true when it waited. A platform that cannot
    // tell returns false at once and the loop keeps polling.
    virtual bool wait_for_input(std::chrono::milliseconds limit) {
        (void)limit;
        return false;
    }
};

// The platform's probe for the overlay's native window.
base::Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window);

}  // namespace parlo::click_chord

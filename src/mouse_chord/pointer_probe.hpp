#pragma once
// The platform's view of the pointer for the click chord: whether the overlay
// is visible, whether the pointer is over its outer rectangle, and the
// physical state of the two main buttons. Used only from the chord thread.
#include <cstdint>
#include <memory>

#include "core/error.hpp"
#include "mouse_chord/chord_state.hpp"

namespace parlo::mouse_chord {

class PointerProbe {
public:
    virtual ~PointerProbe() = default;
    // A failed query of the pointer or of the window counts as Outside.
    virtual PointerReading read() = 0;
};

// The platform's probe for the overlay's native window.
Result<std::unique_ptr<PointerProbe>> make_pointer_probe(std::uintptr_t native_window);

}  // namespace parlo::mouse_chord

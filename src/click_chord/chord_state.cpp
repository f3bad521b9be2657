/*
 * Turns each pointer reading into a step; armed_ and the last toggle's time are all that carries
 * over between calls.
 */
#include "click_chord/chord_state.hpp"

namespace parlo::click_chord {

ChordStep ChordState::observe(const PointerReading& r, Clock::time_point now) {
    using Where = PointerReading::Where;
    if (r.where == Where::Hidden) {
        armed_ = true;
        return {false, park_while_hidden, true};
    }
    const bool buttons_up = !r.left_down && !r.right_down;
    if (r.where == Where::Outside) {
        armed_ = true;
        return {false, poll_elsewhere, false, buttons_up};
    }
    ChordStep step{false, poll_over_window, false, buttons_up};
    if (!r.left_down) {
        if (!r.right_down) armed_ = true;
    } else if (r.right_down && armed_) {
        // A chord made too early stays armed: held from 300 ms after the last toggle, it fires at
        // the first look from 450 ms on.
        if (!last_fire_ || now - *last_fire_ >= min_interval) {
            last_fire_ = now;
            armed_ = false;
            step.fire = true;
        }
    }
    return step;
}

}  // namespace parlo::click_chord

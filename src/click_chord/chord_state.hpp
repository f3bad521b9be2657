#pragma once
// The click chord: left and right mouse buttons held together over the
// overlay toggle click-through. One chord toggles once however long it is
// held; a new one needs both buttons released (or the pointer leaving the
// window) and at least 450 ms since the last toggle.
#include <chrono>
#include <optional>

namespace parlo::click_chord {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds min_interval{450};
inline constexpr std::chrono::milliseconds poll_over_window{10};
inline constexpr std::chrono::milliseconds poll_elsewhere{120};
inline constexpr std::chrono::seconds park_while_hidden{10};

// One look at the pointer.
struct PointerReading {
    enum class Where { Hidden, Outside, Over } where = Where::Outside;  // Hidden: the overlay is not visible
    bool left_down = false;
    bool right_down = false;
};

struct ChordStep {
    bool fire = false;                 // toggle click-through now
    std::chrono::milliseconds wait{};  // before the next look (a park while hidden)
    bool park = false;                 // the wait may be cut short by a wake-up
    // Both buttons are up, so nothing can fire before one goes down: the loop
    // may wait for the next button or window event instead of looking again.
    bool until_input = false;
};

class ChordState {
public:
    ChordStep observe(const PointerReading& reading, Clock::time_point now);
    bool armed() const { return armed_; }

private:
    bool armed_ = true;
    std::optional<Clock::time_point> last_fire_;
};

}  // namespace parlo::click_chord

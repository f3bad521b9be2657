/*
 * Decides from the last ten arrival times whether a state must wait.
 */
#include "ui/overlay_pace.hpp"

namespace parlo::ui {

std::optional<OverlayPace::Clock::time_point> OverlayPace::came(Clock::time_point now) {
    arrivals_.push_back(now);
    while (arrivals_.size() > burst || now - arrivals_.front() >= burst_span) arrivals_.pop_front();
    // Ten within 100 ms, the last sent at 50: one at 55 waits until 66.
    if (arrivals_.size() < burst || !last_sent_ || now >= *last_sent_ + frame) return std::nullopt;
    return *last_sent_ + frame;
}

void OverlayPace::sent(Clock::time_point now) { last_sent_ = now; }

}  // namespace parlo::ui

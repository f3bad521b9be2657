#pragma once
// How fast the overlay states go to the pages. A page shows at most one state
// a frame, and every state sent costs the program, the web channel and the
// page a message, so once states come faster than a page could show them (a
// speaking storm in a full channel) they go at most one a frame: the newest,
// with what the ones held meanwhile changed. States that come at a person's
// pace (a few a second, or two at once) go at once. Not thread-safe.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace parlo::ui {

class OverlayPace {
public:
    using Clock = std::chrono::steady_clock;

    // One frame of a page.
    static constexpr std::chrono::milliseconds frame{16};
    // States come faster than a page shows them while this many came within
    // `burst_span`: 100 a second.
    static constexpr std::size_t burst = 10;
    static constexpr std::chrono::milliseconds burst_span{100};

    // A state came at `now`: when it may go, now (none) or at the time given,
    // a frame after the last one went.
    std::optional<Clock::time_point> came(Clock::time_point now);
    // A state went at `now`.
    void sent(Clock::time_point now);

private:
    std::deque<Clock::time_point> arrivals_;  // the last `burst` within burst_span, oldest first
    std::optional<Clock::time_point> last_sent_;
};

}  // namespace parlo::ui

#pragma once
// How long automatic connection attempts hold back after Discord closed a
// link because Parlo connects too often. The first wait is 10 s and each
// further such close doubles it, up to 5 min; a session that signs in starts
// over. Only automatic attempts wait: the user's own Connect goes at once.
#include <chrono>
#include <optional>
#include <string>

namespace parlo::discord::session {

struct RetryWaits {
    std::chrono::milliseconds first{10000};
    std::chrono::milliseconds longest{300000};
};

class RetryPacing {
public:
    using Clock = std::chrono::steady_clock;

    explicit RetryPacing(RetryWaits waits = {}) : waits_(waits), next_(waits.first) {}

    // Discord asked to slow down at `now`: automatic attempts wait for the
    // returned time, and the next such request waits twice as long.
    std::chrono::milliseconds slow_down(Clock::time_point now);

    // Whether an automatic attempt may go at `now`.
    bool allows_automatic(Clock::time_point now) const { return !not_before_ || now >= *not_before_; }

    // A session signed in: the waits start over from the first.
    void reset();

private:
    RetryWaits waits_;
    std::chrono::milliseconds next_;
    std::optional<Clock::time_point> not_before_;
};

// "10 seconds", "1 minute", "2 minutes 40 seconds": a wait as a person reads it.
std::string spoken_wait(std::chrono::milliseconds wait);

}  // namespace parlo::discord::session

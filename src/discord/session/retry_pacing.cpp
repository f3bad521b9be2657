/*
 * Keeps a doubling wait and the moment it ends, and words a wait for display.
 */
#include "discord/session/retry_pacing.hpp"

#include <algorithm>

namespace parlo::discord::session {

std::chrono::milliseconds RetryPacing::slow_down(Clock::time_point now) {
    const std::chrono::milliseconds wait = next_;
    not_before_ = now + wait;
    // From the default 10 s the waits run 10, 20, 40, 80, 160, then 300, since 320 is capped.
    next_ = std::min(next_ * 2, waits_.longest);
    return wait;
}

void RetryPacing::reset() {
    next_ = waits_.first;
    not_before_.reset();
}

std::string spoken_wait(std::chrono::milliseconds wait) {
    // Rounds up, at least one: 0 ms gives "1 second", 1001 ms gives "2 seconds".
    const long long total = std::max<long long>(1, (wait.count() + 999) / 1000);
    const long long minutes = total / 60;
    const long long seconds = total % 60;
    auto unit = [](long long n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
    if (minutes == 0) return unit(seconds, "second");
    if (seconds == 0) return unit(minutes, "minute");
    return unit(minutes, "minute") + " " + unit(seconds, "second");
}

}  // namespace parlo::discord::session

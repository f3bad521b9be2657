// How automatic connection attempts hold back after Discord asked Parlo to
// slow down.
#include "discord/session/retry_pacing.hpp"

#include <gtest/gtest.h>

namespace parlo::discord::session {
namespace {

using namespace std::chrono_literals;
using Clock = RetryPacing::Clock;

TEST(RetryPacing, EachRequestToSlowDownDoublesTheWaitUpToFiveMinutes) {
    RetryPacing pacing;
    const Clock::time_point t0{};
    EXPECT_TRUE(pacing.allows_automatic(t0)) << "nothing holds back before Discord asks";

    struct Step {
        std::chrono::milliseconds after;  // since t0, when Discord asks again
        std::chrono::milliseconds wait;
        std::string spoken;
    };
    const std::vector<Step> steps{
        {0s, 10s, "10 seconds"},         {10s, 20s, "20 seconds"},        {30s, 40s, "40 seconds"},
        {70s, 80s, "1 minute 20 seconds"}, {150s, 160s, "2 minutes 40 seconds"}, {310s, 300s, "5 minutes"},
        {610s, 300s, "5 minutes"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.spoken);
        const Clock::time_point at = t0 + s.after;
        EXPECT_EQ(pacing.slow_down(at), s.wait);
        EXPECT_EQ(spoken_wait(s.wait), s.spoken);
        EXPECT_FALSE(pacing.allows_automatic(at));
        EXPECT_FALSE(pacing.allows_automatic(at + s.wait - 1ms));
        EXPECT_TRUE(pacing.allows_automatic(at + s.wait));
    }

    // A session that signed in starts over: nothing held back, then 10 s again.
    pacing.reset();
    EXPECT_TRUE(pacing.allows_automatic(t0 + 611s));
    EXPECT_EQ(pacing.slow_down(t0 + 611s), 10s);
}

TEST(RetryPacing, ShortWaitsAreSpokenInWholeSeconds) {
    EXPECT_EQ(spoken_wait(1ms), "1 second");
    EXPECT_EQ(spoken_wait(1500ms), "2 seconds");
    EXPECT_EQ(spoken_wait(60s), "1 minute");
}

}  // namespace
}  // namespace parlo::discord::session

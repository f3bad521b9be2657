#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "ui/overlay_pace.hpp"

namespace parlo::ui {
namespace {

using std::chrono::microseconds;
using Time = OverlayPace::Clock::time_point;

// States coming at the given times (µs from the start), handed over as the
// program does: at once, or when a held one is due (later ones fold into it).
struct Handed {
    std::vector<Time> sends;
    microseconds longest_wait{0};  // from a state's arrival to the send that carried it
};

Handed hand_over(const std::vector<long>& arrivals_us) {
    OverlayPace pace;
    Handed out;
    const Time start{};
    std::optional<Time> due;
    std::vector<Time> waiting;  // arrivals the next send carries
    const auto send = [&](Time at) {
        pace.sent(at);
        out.sends.push_back(at);
        for (Time t : waiting) out.longest_wait = std::max(out.longest_wait, std::chrono::duration_cast<microseconds>(at - t));
        waiting.clear();
        due.reset();
    };
    for (long us : arrivals_us) {
        const Time now = start + microseconds(us);
        if (due && *due <= now) send(*due);
        waiting.push_back(now);
        const std::optional<Time> hold = pace.came(now);
        if (due) continue;  // folds into the held one
        if (hold) due = hold;
        else send(now);
    }
    if (due) send(*due);
    return out;
}

std::vector<long> every(long from_us, long step_us, int count) {
    std::vector<long> out;
    for (int i = 0; i < count; ++i) out.push_back(from_us + step_us * i);
    return out;
}

microseconds closest_sends(const std::vector<Time>& sends) {
    microseconds least = microseconds::max();
    for (std::size_t i = 1; i < sends.size(); ++i)
        least = std::min(least, std::chrono::duration_cast<microseconds>(sends[i] - sends[i - 1]));
    return least;
}

TEST(OverlayPace, StatesAtAPersonsPaceGoAtOnce) {
    struct Case {
        const char* what;
        std::vector<long> arrivals;
    };
    std::vector<long> pairs;  // one member stops and another starts, every 40 ms
    for (long t = 0; t < 2'000'000; t += 40'000) pairs.insert(pairs.end(), {t, t + 300});
    const Case cases[] = {
        {"one", {0}},
        {"a few a second", every(0, 50'000, 40)},
        {"pairs every 40 ms (50 a second)", pairs},
        {"nine at once, now and then", [] {
             std::vector<long> out;
             for (long burst = 0; burst < 5; ++burst)
                 for (int i = 0; i < 9; ++i) out.push_back(burst * 150'000 + i * 100);
             return out;
         }()},
    };
    for (const Case& c : cases) {
        const Handed handed = hand_over(c.arrivals);
        EXPECT_EQ(handed.sends.size(), c.arrivals.size()) << c.what;
        EXPECT_EQ(handed.longest_wait, microseconds(0)) << c.what;
    }
}

TEST(OverlayPace, AStormGoesAtMostOneStateAFrameEachWithinAFrameAndAfterItStatesGoAtOnceAgain) {
    // 200 states a second for two seconds, then one alone.
    std::vector<long> arrivals = every(0, 5'000, 400);
    arrivals.push_back(2'300'000);
    const Handed handed = hand_over(arrivals);
    const std::vector<Time> storm(handed.sends.begin() + OverlayPace::burst, handed.sends.end() - 1);
    EXPECT_GE(closest_sends(storm), std::chrono::duration_cast<microseconds>(OverlayPace::frame));
    EXPECT_LE(handed.longest_wait, std::chrono::duration_cast<microseconds>(OverlayPace::frame));
    // About one a frame: two seconds of frames, not 400 states.
    EXPECT_LE(handed.sends.size(), std::size_t{OverlayPace::burst + 2'000 / 16 + 2});
    EXPECT_GE(handed.sends.size(), std::size_t{2'000 / 16 - 10});
    EXPECT_EQ(handed.sends.back(), Time{} + microseconds(2'300'000));
}

}  // namespace
}  // namespace parlo::ui

/*
 * Checks the click chord in three stages. First ChordState is driven directly with made-up times,
 * so nothing sleeps. Then chord_loop runs with a probe that plays back a list and a waiter that
 * only writes down what it was asked to do. Last, the loop runs on a thread with WakeableWaiter
 * and real time, to see that a wake-up cuts a park short.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>

#include "click_chord/chord_thread.hpp"

namespace parlo::click_chord {
namespace {
using namespace std::chrono_literals;
using Where = PointerReading::Where;

// Drives the state machine through a script of readings on a fake clock: each
// step is a reading and the milliseconds that pass before it.
struct Step {
    int after_ms;
    Where where;
    bool left;
    bool right;
};

// Returns the moments a chord fired, in milliseconds since the start. Each delay is added before
// its reading is observed, so delays 0, 500 and 10 place the readings at 0, 500 and 510.
std::vector<int> fire_times(const std::vector<Step>& script) {
    ChordState state;
    Clock::time_point now{};
    int elapsed = 0;
    std::vector<int> fired;
    for (const Step& s : script) {
        now += std::chrono::milliseconds(s.after_ms);
        elapsed += s.after_ms;
        if (state.observe({s.where, s.left, s.right}, now).fire) fired.push_back(elapsed);
    }
    return fired;
}

TEST(ClickChord, FiresOncePerChordWhateverTheButtonOrderOrHoldTime) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::vector<int> fired_at;
    };
    // In the first 450 ms case the readings fall at 0, 100, 200, 440, 450 and 460. The chord
    // pressed again at 200 is still too early at 440, fires at exactly 450 because it is still
    // held, and does not repeat at 460. Leaving re-arms without a release: the Outside reading at
    // 500 has both buttons down, yet the one at 620 fires.
    const Case cases[] = {
        {"left then right", {{0, Where::Over, true, false}, {10, Where::Over, true, true}}, {10}},
        {"right then left", {{0, Where::Over, false, true}, {10, Where::Over, true, true}}, {10}},
        {"held for seconds fires once",
         {{0, Where::Over, true, true}, {1000, Where::Over, true, true}, {2000, Where::Over, true, true}}, {0}},
        {"releasing one button does not re-arm",
         {{0, Where::Over, true, true}, {500, Where::Over, true, false}, {500, Where::Over, true, true}}, {0}},
        {"releasing the left only does not re-arm",
         {{0, Where::Over, true, true}, {500, Where::Over, false, true}, {500, Where::Over, true, true}}, {0}},
        {"releasing both re-arms",
         {{0, Where::Over, true, true}, {500, Where::Over, false, false}, {10, Where::Over, true, true}}, {0, 510}},
        {"leaving the window re-arms",
         {{0, Where::Over, true, true}, {500, Where::Outside, true, true}, {120, Where::Over, true, true}}, {0, 620}},
        {"hiding re-arms",
         {{0, Where::Over, true, true}, {500, Where::Hidden, false, false}, {10, Where::Over, true, true}}, {0, 510}},
        {"pressed outside, then moved onto the overlay",
         {{0, Where::Outside, true, true}, {120, Where::Over, true, true}}, {120}},
        {"buttons outside never fire", {{0, Where::Outside, true, true}, {120, Where::Outside, true, true}}, {}},
        {"second chord within 450 ms waits until 450 ms have passed",
         {{0, Where::Over, true, true},
          {100, Where::Over, false, false},
          {100, Where::Over, true, true},
          {240, Where::Over, true, true},
          {10, Where::Over, true, true},
          {10, Where::Over, true, true}},
         {0, 450}},
        {"second chord released before 450 ms never fires",
         {{0, Where::Over, true, true},
          {100, Where::Over, false, false},
          {100, Where::Over, true, true},
          {100, Where::Over, false, false},
          {500, Where::Over, false, false}},
         {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fire_times(c.script), c.fired_at) << c.name;
}

// The readings share one moment, so the waits follow from the reading alone and not from passing
// time.
TEST(ClickChord, PollsFastOverTheWindowSlowElsewhereAndParksWhileHidden) {
    ChordState state;
    const auto t = Clock::time_point{};
    EXPECT_EQ(state.observe({Where::Over, false, false}, t).wait, 10ms);
    EXPECT_FALSE(state.observe({Where::Over, false, false}, t).park);
    EXPECT_EQ(state.observe({Where::Outside, false, false}, t).wait, 120ms);
    const ChordStep hidden = state.observe({Where::Hidden, false, false}, t);
    EXPECT_TRUE(hidden.park);
    EXPECT_EQ(hidden.wait, 10s);
}

// What the loop does after each look: waits for input where the probe can,
// otherwise sleeps the polling intervals; a button down always means polling.
class ListedProbe : public PointerProbe {
public:
    ListedProbe(std::vector<PointerReading> readings, bool reports_input)
        : readings_(std::move(readings)), reports_input_(reports_input) {}
    // at() throws if the loop reads past the end of the list instead of stopping when keep_running
    // says so.
    PointerReading read() override { return readings_.at(next_++); }
    // False makes the loop fall back to the waiter's sleep; only accepted waits are recorded.
    bool wait_for_input(std::chrono::milliseconds limit) override {
        if (!reports_input_) return false;
        done.push_back("input " + std::to_string(limit.count()) + "ms");
        return true;
    }
    bool finished() const { return next_ == readings_.size(); }
    // The probe and ListingWaiter both append here, which keeps input waits, sleeps and parks in
    // one order.
    std::vector<std::string> done;

private:
    std::vector<PointerReading> readings_;
    std::size_t next_ = 0;
    bool reports_input_;
};

class ListingWaiter : public ChordWaiter {
public:
    explicit ListingWaiter(ListedProbe& probe) : probe_(probe) {}
    // Time moves on one second per recorded wait, well over the 450 ms between chords, so that
    // pause never decides whether this test fires.
    Clock::time_point now() override { return Clock::time_point{} + std::chrono::seconds(probe_.done.size()); }
    void wait(const ChordStep& step) override {
        probe_.done.push_back((step.park ? "park " : "sleep ") + std::to_string(step.wait.count()) + "ms");
    }
    bool keep_running() override { return !probe_.finished(); }

private:
    ListedProbe& probe_;
};

TEST(ClickChord, WaitsForInputWhileBothButtonsAreUpWhereThePlatformReportsIt) {
    const std::vector<PointerReading> readings = {
        {Where::Over, false, false}, {Where::Over, true, false},     {Where::Over, true, true},
        {Where::Over, false, false}, {Where::Outside, false, false}, {Where::Outside, false, true},
        {Where::Hidden, false, false},
    };
    struct Case {
        bool reports_input;
        std::vector<std::string> done;
    };
    // One entry per reading, the last included. With input reporting, a visible window with both
    // buttons up gives an input wait, while one button down, as in the second and sixth readings,
    // keeps the polling interval. Only the third reading has both down, hence one firing.
    const Case cases[] = {
        {true, {"input 10000ms", "sleep 10ms", "sleep 10ms", "input 10000ms", "input 10000ms", "sleep 120ms",
                "park 10000ms"}},
        {false, {"sleep 10ms", "sleep 10ms", "sleep 10ms", "sleep 10ms", "sleep 120ms", "sleep 120ms",
                 "park 10000ms"}},
    };
    for (const Case& c : cases) {
        ListedProbe probe(readings, c.reports_input);
        ListingWaiter waiter(probe);
        int fired = 0;
        chord_loop(probe, waiter, [&] { ++fired; });
        EXPECT_EQ(probe.done, c.done) << "reports input: " << c.reports_input;
        EXPECT_EQ(fired, 1);
    }
}

// The real waiter: a park ends as soon as the thread is woken (the overlay
// was shown), not after its 10 seconds.
class ScriptedProbe : public PointerProbe {
public:
    PointerReading read() override {
        ++reads;
        return shown.load() ? PointerReading{Where::Over, true, true} : PointerReading{Where::Hidden, false, false};
    }
    std::atomic<bool> shown{false};
    std::atomic<int> reads{0};
};

// The flag is atomic because the loop's thread and the test's thread both set it.
class StoppableWaiter : public WakeableWaiter {
public:
    bool keep_running() override { return !stop.load(); }
    std::atomic<bool> stop{false};
};

TEST(ClickChord, AWakeUpEndsThePark) {
    ScriptedProbe probe;
    StoppableWaiter waiter;
    std::promise<void> fired;
    std::thread thread([&] {
        chord_loop(probe, waiter, [&] {
            waiter.stop = true;
            fired.set_value();
        });
    });
    while (probe.reads.load() == 0) std::this_thread::yield();
    // Set before the wake-up: a thread woken earlier would read Hidden again and park for another
    // 10 seconds.
    probe.shown = true;
    waiter.wake();
    // Without the wake-up the loop would sleep its full 10 seconds first; the
    // generous bound only keeps a broken build from hanging.
    EXPECT_EQ(fired.get_future().wait_for(8s), std::future_status::ready);
    // Lets the join return even when no chord fired: the wake ends the park and the loop then sees
    // stop.
    waiter.stop = true;
    waiter.wake();
    thread.join();
}

}  // namespace
}  // namespace parlo::click_chord

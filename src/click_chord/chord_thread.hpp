#pragma once
// The "parlo-click-chord" thread: polls the pointer over the overlay while a
// button is down and posts a click-through toggle when the chord fires. With
// both buttons up it waits for the next button event where the platform
// reports them, else it keeps polling. It sleeps while the overlay is hidden
// and is woken when the overlay is shown.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.hpp"
#include "click_chord/chord_state.hpp"
#include "click_chord/pointer_probe.hpp"

namespace parlo::click_chord {

// How the loop waits; the real one sleeps and can be woken, tests move a
// fake clock.
class ChordWaiter {
public:
    virtual ~ChordWaiter() = default;
    virtual Clock::time_point now() = 0;
    // Sleeps for `wait`; a park returns early when woken.
    virtual void wait(const ChordStep& step) = 0;
    // False ends the loop (tests only; the real thread runs for ever).
    virtual bool keep_running() { return true; }
};

// The longest wait for input before the loop looks at the pointer anyway.
inline constexpr std::chrono::seconds input_wait_limit{10};

// The thread body: read, decide, fire, wait, for as long as the waiter says.
// While both buttons are up it waits for input where the probe can.
void chord_loop(PointerProbe& probe, ChordWaiter& waiter, const std::function<void()>& on_chord);

// A waiter on the real clock whose parks a wake-up cuts short. A window
// that was just shown may not be mapped yet when the wake-up arrives (X11
// maps asynchronously, through the window manager), so for a short while
// after a wake-up a park is only a short poll.
class WakeableWaiter : public ChordWaiter {
public:
    static constexpr std::chrono::seconds settle_after_wake{2};

    Clock::time_point now() override { return Clock::now(); }
    void wait(const ChordStep& step) override;
    void wake();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::optional<Clock::time_point> last_wake_;
};

// Starts the thread once for the process. `on_chord` runs on the chord thread
// and must only post work elsewhere.
base::Status start_chord_thread(std::unique_ptr<PointerProbe> probe, std::function<void()> on_chord);

// Wakes the thread from its park (after the overlay was shown); harmless
// when it was never started.
void wake_chord_thread();

}  // namespace parlo::click_chord

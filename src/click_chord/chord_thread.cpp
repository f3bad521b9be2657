#include "click_chord/chord_thread.hpp"

#include <atomic>
#include <system_error>
#include <thread>

#include "base/thread_name.hpp"
#include "logging/log.hpp"

namespace parlo::click_chord {

void chord_loop(PointerProbe& probe, ChordWaiter& waiter, const std::function<void()>& on_chord) {
    ChordState state;
    while (waiter.keep_running()) {
        const ChordStep step = state.observe(probe.read(), waiter.now());
        if (step.fire) on_chord();
        // With both buttons up a new look is only needed once one goes down.
        if (step.until_input && probe.wait_for_input(input_wait_limit)) continue;
        waiter.wait(step);
    }
}

void WakeableWaiter::wait(const ChordStep& step) {
    if (!step.park) {
        std::this_thread::sleep_for(step.wait);
        return;
    }
    std::unique_lock lock(mutex_);
    if (last_wake_ && Clock::now() - *last_wake_ < settle_after_wake) {
        lock.unlock();
        std::this_thread::sleep_for(poll_elsewhere);
        return;
    }
    cv_.wait_for(lock, step.wait, [this] { return woken_; });
    woken_ = false;
}

void WakeableWaiter::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        last_wake_ = Clock::now();
    }
    cv_.notify_one();
}

namespace {
// Set once when the thread starts; the thread and its waiter live for the
// rest of the process. Process-wide because there is one such thread and
// its waker, the overlay window's show, exists first: the thread needs the
// window's native handle to start, so the window cannot be given the waiter
// when it is built, and this pointer is the one place it is handed over.
std::atomic<WakeableWaiter*> chord_waiter{nullptr};
}  // namespace

base::Status start_chord_thread(std::unique_ptr<PointerProbe> probe, std::function<void()> on_chord) {
    auto* waiter = new WakeableWaiter();
    try {
        std::thread thread([probe = std::move(probe), waiter, on_chord = std::move(on_chord)] {
            logging::install_thread_fatal_hooks();
            chord_loop(*probe, *waiter, on_chord);
        });
        base::set_thread_name(thread, "parlo-click-chord");  // cut to 15 characters on Linux
        thread.detach();
    } catch (const std::system_error& e) {
        delete waiter;
        return base::fail(e.what());
    }
    chord_waiter.store(waiter);
    return {};
}

void wake_chord_thread() {
    if (WakeableWaiter* waiter = chord_waiter.load()) waiter->wake();
}

}  // namespace parlo::click_chord

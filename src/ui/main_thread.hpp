#pragma once
// Run-on-main-thread: window, tray and settings work posted from the
// runtime's workers or the click-chord thread runs on the event loop.
#include <functional>

namespace parlo::ui {

// Queues `work` for the main (event-loop) thread and returns at once.
// Returns false when there is no event loop to take it.
bool run_on_main_thread(std::function<void()> work);

// Runs `work` at once when called on the main thread, else queues it there.
void on_main_thread(std::function<void()> work);

}  // namespace parlo::ui

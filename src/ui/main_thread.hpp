#pragma once
// Work for the main (event-loop) thread: window, tray and settings work from
// the runtime's workers or the click-chord thread, and work the main thread
// itself puts off until the current event is done.
#include <functional>

namespace parlo::ui {

// Queues `work` for the main thread and returns at once, even when called on
// the main thread (the work then runs after the current event). Returns false
// when there is no event loop to take it.
bool post_to_main_thread(std::function<void()> work);

// Runs `work` at once when called on the main thread, else queues it there.
void on_main_thread(std::function<void()> work);

}  // namespace parlo::ui

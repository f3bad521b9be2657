#pragma once
// The system asking the program to end (a logout, a shutdown, a service
// manager's stop, Ctrl+C in a terminal) is taken as the tray's Quit, so what
// waits to be written is written first.
// Linux: SIGTERM, SIGINT and SIGHUP through a self-pipe read on the main
// thread (a second one before the program ended ends it at once, as a
// stuck main thread never quits); Windows: the console's control events.
#include <functional>

#include "base/error.hpp"

namespace parlo::app {

// From now on each such request calls `request_quit`: on the main thread on
// Linux, on the system's own thread on Windows (it must only post the Quit
// on). Called once.
base::Status watch_quit_signals(std::function<void()> request_quit);

}  // namespace parlo::app

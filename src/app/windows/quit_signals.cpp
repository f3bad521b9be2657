#include "app/quit_signals.hpp"

#include <windows.h>

#include <string>
#include <utility>

namespace parlo::app {
namespace {

std::function<void()> quit_request;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            quit_request();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            quit_request();
            // The system ends the process as soon as this returns: the main
            // thread writes what waits and ends it before then.
            Sleep(5000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

base::Status watch_quit_signals(std::function<void()> request_quit) {
    quit_request = std::move(request_quit);
    if (!SetConsoleCtrlHandler(on_console_event, TRUE))
        return base::fail("could not watch the console's control events (error " + std::to_string(GetLastError()) + ")");
    return {};
}

}  // namespace parlo::app

// Windows: an out-of-context event hook for EVENT_SYSTEM_FOREGROUND, for all
// processes and threads. Its callback arrives through the message loop of the
// installing thread, the main thread.
#include <windows.h>

#include "ui/foreground_watcher.hpp"

namespace parlo::ui::topmost {
namespace {

std::function<void()>* foreground_callback = nullptr;

void CALLBACK on_foreground_change(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (foreground_callback != nullptr) (*foreground_callback)();
}

}  // namespace

base::Status watch_foreground_changes(std::function<void()> on_change) {
    foreground_callback = new std::function<void()>(std::move(on_change));
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                               on_foreground_change, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) return base::fail("SetWinEventHook failed");
    return {};
}

}  // namespace parlo::ui::topmost

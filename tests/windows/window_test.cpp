// The Win32 window helpers with plain Win32 windows standing in for the Qt
// ones: the foreground hook fires when another window comes to the front, the
// foreground permission and the pointer probe answer for a real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "mouse_chord/pointer_probe.hpp"
#include "windows/foreground_permission.hpp"
#include "windows/topmost/foreground_watcher.hpp"

namespace parlo::windows {
namespace {

HWND plain_window(const wchar_t* title) {
    static const ATOM window_class = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ParloTestWindow";
        return RegisterClassW(&wc);
    }();
    (void)window_class;
    return CreateWindowExW(0, L"ParloTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Runs this thread's message loop until `done` or the time is up.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

TEST(WindowsForeground, TheHookFiresWhenAnotherWindowComesToTheFront) {
    HWND first = plain_window(L"first");
    HWND second = plain_window(L"second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    allow_any_process_foreground();
    int changes = 0;
    ASSERT_TRUE(topmost::watch_foreground_changes([&changes] { ++changes; }));
    SetForegroundWindow(first);
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    const int before = changes;
    SetForegroundWindow(second);
    EXPECT_TRUE(pump_until([&] { return changes > before; }, std::chrono::seconds(5)));
    DestroyWindow(second);
    DestroyWindow(first);
}

TEST(WindowsPointerProbe, AHiddenWindowReadsHiddenAndAVisibleOneIsMeasured) {
    HWND window = plain_window(L"probe");
    ASSERT_NE(window, nullptr);
    auto probe = mouse_chord::make_pointer_probe(reinterpret_cast<std::uintptr_t>(window));
    ASSERT_TRUE(probe);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ((*probe)->read().where, mouse_chord::PointerReading::Where::Hidden);
    ShowWindow(window, SW_SHOW);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    if (SetCursorPos(rect.left + 5, rect.top + 5)) {
        const auto reading = (*probe)->read();
        EXPECT_EQ(reading.where, mouse_chord::PointerReading::Where::Over);
        EXPECT_FALSE(reading.left_down);
    }
    DestroyWindow(window);
}

}  // namespace
}  // namespace parlo::windows

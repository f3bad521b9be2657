// The Win32 pieces of the shell against plain Win32 windows (no Qt) on the
// display the test step provides: the foreground hook, the topmost raise,
// the chord's pointer probe, the held-button check and thread names.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_name.hpp"
#include "click_chord/pointer_probe.hpp"
#include "ui/foreground_watcher.hpp"
#include "ui/pointer_buttons.hpp"
#include "ui/windows/native_raise.hpp"

namespace parlo::ui {
namespace {

// Runs the thread's message loop until `done` says so or `limit` passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        Sleep(5);
    } while (std::chrono::steady_clock::now() < until);
    return done();
}

// Lets the window system settle.
void pump() {
    pump_until([] { return false; }, std::chrono::milliseconds(50));
}

// A borderless top-level window at a given place, destroyed with the object.
class TestWindow {
public:
    TestWindow(int x, int y, int width, int height) {
        static const ATOM window_class = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ParloTestWindow";
            return RegisterClassW(&wc);
        }();
        hwnd_ = CreateWindowExW(0, MAKEINTATOM(window_class), L"test", WS_POPUP, x, y, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

class Win32Windows : public ::testing::Test {
protected:
    void SetUp() override {
        TestWindow probe(0, 0, 10, 10);
        ASSERT_NE(probe.get(), nullptr) << "no window could be created: the test step gives Wine an X display";
    }
};

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// Buttons pressed through the system's input queue, released again at the end.
class HeldButtons {
public:
    explicit HeldButtons(std::vector<DWORD> down_flags) : held_(std::move(down_flags)) {
        for (DWORD flag : held_) mouse(flag);
        pump_until([] { return true; });
    }
    ~HeldButtons() {
        // Each *UP flag is its *DOWN flag shifted once.
        for (DWORD flag : held_) mouse(flag << 1);
        pump_until([] { return true; });
    }
    HeldButtons(const HeldButtons&) = delete;
    HeldButtons& operator=(const HeldButtons&) = delete;

private:
    std::vector<DWORD> held_;
};

// Wine (8.0 here) raises no EVENT_SYSTEM_FOREGROUND when a window is
// activated, so the event is raised by hand, from another thread, the way the
// system would: it must reach the callback on the thread that installed the
// hook, through that thread's message loop, and other events must not.
TEST_F(Win32Windows, TheForegroundHookCallsBackOnTheInstallingThreadForForegroundEventsOnly) {
    TestWindow window(10, 10, 100, 100);
    std::atomic<int> calls = 0;
    DWORD called_on = 0;
    ASSERT_TRUE(topmost::watch_foreground_changes([&] {
        ++calls;
        called_on = GetCurrentThreadId();
    }));

    std::thread other([&] {
        NotifyWinEvent(EVENT_OBJECT_FOCUS, window.get(), OBJID_WINDOW, CHILDID_SELF);
        NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window.get(), OBJID_WINDOW, CHILDID_SELF);
    });
    other.join();
    EXPECT_EQ(calls, 0) << "the callback waits for the installing thread's message loop";
    ASSERT_TRUE(pump_until([&] { return calls > 0; }));
    pump();
    EXPECT_EQ(calls, 1) << "only the foreground event calls back";
    EXPECT_EQ(called_on, GetCurrentThreadId());
}

// The overlay goes to the top of the always-on-top band without taking the
// foreground from the window the user is working in.
TEST_F(Win32Windows, TheRaiseMakesAWindowTopmostAboveOthersWithoutActivatingIt) {
    TestWindow overlay(10, 10, 100, 100);
    TestWindow working(50, 50, 100, 100);
    ShowWindow(overlay.get(), SW_SHOWNOACTIVATE);
    ShowWindow(working.get(), SW_SHOW);
    SetForegroundWindow(working.get());
    pump_until([&] { return GetForegroundWindow() == working.get(); });
    auto above = [](HWND upper, HWND lower) {
        for (HWND w = GetWindow(upper, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (w == lower) return true;
        return false;
    };
    ASSERT_TRUE(above(working.get(), overlay.get()));
    ASSERT_EQ(GetForegroundWindow(), working.get());

    topmost::raise_native_to_top(overlay.get());
    pump_until([&] { return (GetWindowLongW(overlay.get(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; });

    EXPECT_NE(GetWindowLongW(overlay.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(above(overlay.get(), working.get()));
    EXPECT_EQ(GetForegroundWindow(), working.get());
    RECT rect;
    GetWindowRect(overlay.get(), &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 110) << "neither moved nor resized";
}

TEST_F(Win32Windows, ThePointerProbeSeesThePointerOverTheWindowsRectangleAndTheButtons) {
    using Where = click_chord::PointerReading::Where;
    // The window covers x 100..299 and y 100..249.
    TestWindow overlay(100, 100, 200, 150);
    ShowWindow(overlay.get(), SW_SHOWNOACTIVATE);
    pump();
    auto probe = click_chord::make_pointer_probe(reinterpret_cast<std::uintptr_t>(overlay.get()));
    ASSERT_TRUE(probe);

    struct Case {
        int x, y;
        Where where;
    };
    for (const Case& c : {Case{150, 150, Where::Over}, Case{100, 100, Where::Over}, Case{299, 249, Where::Over},
                          Case{300, 150, Where::Outside}, Case{150, 250, Where::Outside},
                          Case{99, 150, Where::Outside}, Case{500, 500, Where::Outside}}) {
        ASSERT_TRUE(SetCursorPos(c.x, c.y));
        pump_until([&] {
            POINT at;
            return GetCursorPos(&at) && at.x == c.x && at.y == c.y;
        });
        EXPECT_EQ((*probe)->read().where, c.where) << "pointer at " << c.x << "," << c.y;
    }

    SetCursorPos(150, 150);
    pump();
    {
        HeldButtons left({MOUSEEVENTF_LEFTDOWN});
        const auto reading = (*probe)->read();
        EXPECT_TRUE(reading.left_down);
        EXPECT_FALSE(reading.right_down);
    }
    {
        HeldButtons both({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN});
        const auto reading = (*probe)->read();
        EXPECT_TRUE(reading.left_down);
        EXPECT_TRUE(reading.right_down);
    }
    EXPECT_FALSE((*probe)->read().left_down) << "released again";

    ShowWindow(overlay.get(), SW_HIDE);
    pump();
    EXPECT_EQ((*probe)->read().where, Where::Hidden) << "the pointer is still inside the hidden window's rectangle";
}

TEST_F(Win32Windows, AnyHeldMouseButtonCountsAsHeld) {
    SetCursorPos(600, 600);
    pump();
    EXPECT_FALSE(pointer_button_held());
    for (DWORD down : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN}) {
        HeldButtons held({down});
        EXPECT_TRUE(pointer_button_held()) << "button flag " << down;
    }
    EXPECT_FALSE(pointer_button_held());
}

TEST(Win32ThreadName, TheNameIsTheThreadsDescription) {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    ASSERT_NE(get_description, nullptr) << "this system keeps no thread descriptions";

    std::promise<void> named;
    std::wstring seen;
    std::thread worker([&, named_now = named.get_future()] {
        named_now.wait();
        PWSTR description = nullptr;
        if (SUCCEEDED(get_description(GetCurrentThread(), &description))) {
            seen = description;
            LocalFree(description);
        }
    });
    base::set_thread_name(worker, "parlo-chord");
    named.set_value();
    worker.join();
    EXPECT_EQ(seen, L"parlo-chord");
}

}  // namespace
}  // namespace parlo::ui

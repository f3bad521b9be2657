// The single-instance lock on Windows, between processes: a named mutex.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/instance_lock.hpp"
#include "windows/child_process.hpp"

namespace parlo::app {
namespace {

TEST(WindowsInstanceLock, OneHolderAtATimeAndAKilledHolderLeavesNoClaim) {
    // The process id keeps test runs at the same time from sharing a lock.
    const InstanceEndpoint endpoint{"", "Local\\parlo-test-lock-" + std::to_string(GetCurrentProcessId())};
    {
        // The outer result says whether the attempt worked, the inner one whether the lock was
        // obtained. Leaving this block releases it, which the child process below depends on.
        auto first = try_instance_lock(endpoint);
        ASSERT_TRUE(first);
        ASSERT_TRUE(*first) << "nobody holds it yet";
        auto second = try_instance_lock(endpoint);
        ASSERT_TRUE(second);
        EXPECT_FALSE(*second) << "held already";
    }

    // Another process takes it and is killed while holding it.
    const std::string event_name = "parlo-test-lock-ready-" + std::to_string(GetCurrentProcessId());
    // A manual-reset event that starts unsignalled; the child opens it by name.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(ready, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // Copying char by char into a wide string is correct for the plain ASCII names used here.
    std::wstring command = L"\"" + parlo::testing::beside_this_program(PARLO_LOCK_CHILD).wstring() + L"\" " +
                           std::wstring(endpoint.lock_name.begin(), endpoint.lock_name.end()) + L" " +
                           std::wstring(event_name.begin(), event_name.end());
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Waiting on the process too ends the wait early if the child exits before signalling; the
    // result is then WAIT_OBJECT_0 + 1 and the assertion fails.
    HANDLE waits[] = {ready, pi.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30'000), WAIT_OBJECT_0) << "the child took the lock";

    auto while_held = try_instance_lock(endpoint);
    ASSERT_TRUE(while_held);
    EXPECT_FALSE(*while_held) << "the other process holds it";

    TerminateProcess(pi.hProcess, 9);
    // TerminateProcess returns before the process has ended, so the lock is tried again only after
    // this wait.
    WaitForSingleObject(pi.hProcess, 30'000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    auto after = try_instance_lock(endpoint);
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after) << "the killed holder's claim went with it";
}

}  // namespace
}  // namespace parlo::app

// The PANIC line on Windows, written by a child process that fails for real
// (the log can be started once per process).
#include <windows.h>

#include <gtest/gtest.h>

#include "core/log_lines.hpp"
#include "support/temp_folder.hpp"
#include "windows/child_process.hpp"

namespace parlo::logging {
namespace {

using parlo::testing::run_beside;
using parlo::testing::TempFolder;

// Runs the panic child; its exit code.
DWORD run_child(const std::filesystem::path& folder, const std::string& how) {
    return run_beside(PARLO_PANIC_CHILD, L"\"" + folder.wstring() + L"\" " + std::wstring(how.begin(), how.end()));
}

TEST(WindowsPanicLine, FatalErrorsWriteAPanicLineAndStillEndTheProcess) {
    struct Case {
        const char* how;
        std::vector<std::string> panic_lines;
    };
    const Case cases[] = {
        {"thread-exception", {"PANIC terminate called after an uncaught exception:", "boom"}},
        {"abort", {"PANIC fatal signal SIGABRT (aborted)"}},
        {"access-violation", {"PANIC fatal exception EXCEPTION_ACCESS_VIOLATION (invalid memory access)"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        EXPECT_NE(run_child(folder.path(), c.how), 0u) << c.how;
        const auto lines = lines_of(folder.read("parlo.log"));
        ASSERT_EQ(lines.size(), 2 + c.panic_lines.size()) << c.how << "\n" << folder.read("parlo.log");
        EXPECT_EQ(without_timestamp(lines[1]), "INFO  before") << c.how;
        EXPECT_EQ(lines[2].substr(24), " " + c.panic_lines[0]) << c.how;
        for (std::size_t i = 1; i < c.panic_lines.size(); ++i) EXPECT_EQ(lines[2 + i], c.panic_lines[i]) << c.how;
    }
}

}  // namespace
}  // namespace parlo::logging

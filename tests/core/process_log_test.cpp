// The process-wide log, started in a child process each time (it can be
// started once per process): the banner, the level filter, and the PANIC
// line of every fatal error.
#include "logging/log.hpp"
#include "logging/log_file.hpp"

#include "core/log_lines.hpp"
#include "support/temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

namespace parlo::logging {
namespace {

using parlo::testing::TempFolder;
using ::testing::ElementsAre;

// The process-wide log can be started once per process, so each of these runs
// in a child process and the parent reads what it left in the folder.
// (The death tests fork, so the child writes into the parent's folders.)
class ProcessLog : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TempFolder dir;
};

TEST_F(ProcessLog, BannerFirstLevelsFilteredAndDebugNeverFormatted) {
    dir.write("parlo.log", std::string(rotate_at_bytes, 'x'));
    TempFolder other;
    EXPECT_EXIT(
        {
            init_logging(dir.path());
            init_logging(other.path());  // a second start changes nothing
            int formatted = 0;
            auto message = [&formatted](const char* text) {
                ++formatted;
                return std::string(text);
            };
            PARLO_DEBUG("parlo_lib::transport", message("debug record"));
            write(Level::Debug, "parlo_lib", "debug record");
            write(Level::Trace, "parlo_lib", "trace record");
            PARLO_INFO("parlo_lib", "formatted " + std::to_string(formatted));
            PARLO_WARN("parlo_lib::windows", message("could not save the overlay position: disk full"));
            PARLO_ERROR("parlo_lib::discord", "line one\nline two");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(dir.read("parlo.log.old") == std::string(rotate_at_bytes, 'x'));
    const auto lines = lines_of(dir.read("parlo.log"));
    std::vector<std::string> rest;
    for (const auto& l : lines) {
        // A message's own line breaks continue it on lines without a timestamp.
        rest.push_back(std::regex_match(l.substr(0, 24), timestamp_shape) ? without_timestamp(l) : l);
    }
    EXPECT_THAT(rest, ElementsAre("INFO  --- Parlo starting, log=" + (dir.path() / "parlo.log").string(),
                                  "INFO  formatted 0",
                                  "WARN  could not save the overlay position: disk full",
                                  "ERROR line one", "line two"));
    EXPECT_THAT(other.names(), ::testing::IsEmpty());
}

struct PanicCase {
    const char* name;
    std::function<void()> fail;
    int signal;
    std::vector<std::string> panic_lines;  // the PANIC line, without its timestamp, and what follows
};

void throw_from_thread() {
    std::thread([] { throw std::runtime_error("boom\nsecond line"); }).join();
}

TEST_F(ProcessLog, FatalErrorsWriteAPanicLineAndStillEndTheProcess) {
    const PanicCase cases[] = {
        {"uncaught exception", [] { throw_from_thread(); }, SIGABRT,
         {"PANIC terminate called after an uncaught exception:", "boom", "second line"}},
        {"terminate without exception", [] { std::terminate(); }, SIGABRT,
         {"PANIC terminate called without an active exception"}},
        {"abort", [] { std::abort(); }, SIGABRT, {"PANIC fatal signal SIGABRT (aborted)"}},
        {"invalid memory access", [] { std::raise(SIGSEGV); }, SIGSEGV,
         {"PANIC fatal signal SIGSEGV (invalid memory access)"}},
        {"arithmetic error", [] { std::raise(SIGFPE); }, SIGFPE, {"PANIC fatal signal SIGFPE (arithmetic error)"}},
        {"bus error", [] { std::raise(SIGBUS); }, SIGBUS, {"PANIC fatal signal SIGBUS (bus error)"}},
        {"illegal instruction", [] { std::raise(SIGILL); }, SIGILL,
         {"PANIC fatal signal SIGILL (illegal instruction)"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        EXPECT_EXIT(
            {
                init_logging(folder.path());
                PARLO_INFO("parlo_lib", "before");
                c.fail();
                std::_Exit(0);
            },
            ::testing::KilledBySignal(c.signal), "")
            << c.name;
        const auto lines = lines_of(folder.read("parlo.log"));
        ASSERT_EQ(lines.size(), 2 + c.panic_lines.size()) << c.name << "\n" << folder.read("parlo.log");
        EXPECT_EQ(without_timestamp(lines[1]), "INFO  before") << c.name;
        EXPECT_TRUE(std::regex_match(lines[2].substr(0, 24), timestamp_shape)) << c.name;
        EXPECT_EQ(lines[2].substr(24), " " + c.panic_lines[0]) << c.name;
        for (std::size_t i = 1; i < c.panic_lines.size(); ++i) EXPECT_EQ(lines[2 + i], c.panic_lines[i]) << c.name;
    }
}

}  // namespace
}  // namespace parlo::logging

// The process-wide log, started in a child process each time (it can be
// started once per process): the banner, the level filter, and the PANIC
// line of every fatal error.
#include "logging/log.hpp"
#include "logging/log_file.hpp"
#include "logging/line_throttle.hpp"

#include "core/log_lines.hpp"
#include "support/temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
            // A peer's words cannot start a line of their own or colour a terminal.
            PARLO_ERROR("parlo_lib::discord", "line one\n2026-01-01T00:00:00.000Z WARN  \x1b[31mforged");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(dir.read("parlo.log.old") == std::string(rotate_at_bytes, 'x'));
    const auto lines = lines_of(dir.read("parlo.log"));
    std::vector<std::string> rest;
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_match(l.substr(0, 24), timestamp_shape)) << l;
        rest.push_back(without_timestamp(l));
    }
    EXPECT_THAT(rest, ElementsAre("INFO  --- Parlo starting, log=" + (dir.path() / "parlo.log").string(),
                                  "INFO  formatted 0",
                                  "WARN  could not save the overlay position: disk full",
                                  "ERROR line one\\n2026-01-01T00:00:00.000Z WARN  \\x1b[31mforged"));
    EXPECT_THAT(other.names(), ::testing::IsEmpty());
}

// A peer that floods one kind of line for two and a half seconds (about a
// million 16 KB messages on this machine) leaves a few kilobytes: per second
// at most burst_per_second lines of that kind, each cut to max_message_bytes,
// and one note with the count.
// (Outside the test's macro: a kind of line is the statement's source line,
// and within one macro every line has the same number.)
void flood_then_one_more() {
    const std::string message = "Discord RPC error 4000: " + std::string(16384, 'x');
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end) PARLO_WARN("parlo_lib::discord", message);
    PARLO_INFO("parlo_lib", "after the flood");
}

TEST_F(ProcessLog, AFloodOfOneKindOfLineIsCountedNotWritten) {
    EXPECT_EXIT(
        {
            init_logging(dir.path());
            flood_then_one_more();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    const std::string log = dir.read("parlo.log");
    const auto lines = lines_of(log);
    EXPECT_LE(log.size(), 3u * (LineThrottle::burst_per_second + 1) * 600 + 1000);
    EXPECT_LE(lines.size(), 3u * (LineThrottle::burst_per_second + 1) + 2);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return without_timestamp(l).starts_with("INFO  left out ");
    })) << log.substr(0, 2000);
    EXPECT_EQ(without_timestamp(lines.back()), "INFO  after the flood");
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

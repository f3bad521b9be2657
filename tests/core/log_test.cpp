#include "logging/log.hpp"
#include "logging/log_file.hpp"

#include "core/temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace parlo::logging {
namespace {

using parlo::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What follows the timestamp and its blank.
std::string without_timestamp(const std::string& line) { return line.size() > 25 ? line.substr(25) : line; }

const std::regex timestamp_shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

TEST(LogFormat, TimestampsInUtcWithTruncatedMilliseconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1970-01-01T00:00:00.000Z"},
        {-86'400'000'000, "1970-01-01T00:00:00.000Z"},
        {1738310709042, "2025-01-31T08:05:09.042Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {946684799999, "1999-12-31T23:59:59.999Z"},
        {1709251200000, "2024-03-01T00:00:00.000Z"},
        {4102444799999, "2099-12-31T23:59:59.999Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (auto [ms, text] : cases) EXPECT_EQ(format_timestamp(ms), text) << ms;
    EXPECT_TRUE(std::regex_match(format_timestamp(), timestamp_shape));
}

TEST(LogFormat, LevelColumnIsFiveCharactersWide) {
    const std::pair<Level, const char*> cases[] = {
        {Level::Error, "2025-01-31T08:05:09.042Z ERROR could not x: y\n"},
        {Level::Warn, "2025-01-31T08:05:09.042Z WARN  could not x: y\n"},
        {Level::Info, "2025-01-31T08:05:09.042Z INFO  could not x: y\n"},
    };
    for (auto [level, line] : cases) {
        EXPECT_EQ(format_line("2025-01-31T08:05:09.042Z", level, "could not x: y"), line);
    }
    EXPECT_TRUE(enabled(Level::Info));
    EXPECT_FALSE(enabled(Level::Debug));
    EXPECT_FALSE(enabled(Level::Trace));
}

struct RotationCase {
    const char* name;
    std::optional<std::size_t> log_size;  // none = no log file yet
    bool old_exists;
    bool rotated;
};

TEST(LogRotation, RotatesAtStartOnceTheFileHasReachedTwoMebibytes) {
    const RotationCase cases[] = {
        {"no file yet", std::nullopt, false, false},
        {"one byte below the limit", 2'097'151, true, false},
        {"exactly the limit", 2'097'152, false, true},
        {"exactly the limit, old generation present", 2'097'152, true, true},
        {"well above the limit", 3'000'000, true, true},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string former = c.log_size ? std::string(*c.log_size, 'a') : "";
        if (c.log_size) dir.write("parlo.log", former);
        if (c.old_exists) dir.write("parlo.log.old", "older generation");

        auto file = LogFile::open(dir.path());
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->path(), dir.path() / "parlo.log");
        file->write_line("new line\n");

        if (c.rotated) {
            EXPECT_EQ(dir.read("parlo.log"), "new line\n") << c.name;
            EXPECT_TRUE(dir.read("parlo.log.old") == former) << c.name;
        } else {
            EXPECT_TRUE(dir.read("parlo.log") == former + "new line\n") << c.name;
            EXPECT_EQ(dir.read("parlo.log.old"), c.old_exists ? "older generation" : "") << c.name;
        }
    }
    EXPECT_EQ(LogFile::open(TempFolder().path() / "missing"), nullptr);
}

TEST(LogFileWrites, TwoThreadsProduceOnlyWholeLines) {
    TempFolder dir;
    auto file = LogFile::open(dir.path());
    ASSERT_TRUE(file);
    constexpr int per_thread = 2000;
    auto writer = [&](char mark) {
        const std::string message(700, mark);
        for (int i = 0; i < per_thread; ++i) file->write_line(format_line(format_timestamp(), Level::Info, message));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    int count_a = 0, count_b = 0;
    for (const std::string& line : lines_of(dir.read("parlo.log"))) {
        ASSERT_TRUE(std::regex_match(line.substr(0, 24), timestamp_shape)) << line.substr(0, 40);
        const std::string rest = without_timestamp(line);
        if (rest == "INFO  " + std::string(700, 'a')) ++count_a;
        else if (rest == "INFO  " + std::string(700, 'b')) ++count_b;
        else FAIL() << "mixed line: " << rest.substr(0, 40);
    }
    EXPECT_EQ(count_a, per_thread);
    EXPECT_EQ(count_b, per_thread);
}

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

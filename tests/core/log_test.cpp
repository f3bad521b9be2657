#include "logging/log.hpp"
#include "logging/log_file.hpp"

#include "core/log_lines.hpp"
#include "support/temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parlo::logging

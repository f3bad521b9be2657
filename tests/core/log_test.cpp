/*
 * Pins the exact text of log lines and the limits that keep the log small, layer by layer:
 * timestamp, level column, file rotation, escaping of messages, and the throttle for repeated
 * statements. None of these tests starts the process-wide log. A line is built by format_line and
 * handed to LogFile::write_line, which appends it and then rotates the file if the line brought it
 * to its limit. Files live in temporary folders, and the throttle takes the time as an argument,
 * so its test runs without waiting.
 */
#include "logging/log.hpp"
#include "logging/log_file.hpp"
#include "logging/line_throttle.hpp"
#include "base/utf8.hpp"

#include "core/log_lines.hpp"
#include "support/temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// Times before 1970 are held at the epoch instead of giving a negative date. The milliseconds are
// cut, not rounded: 946684799999 is still the last millisecond of 1999. The other rows cover a
// leap day in 2000, the day after one in 2024, and the last four-digit year.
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
    // Without an argument the text depends on the clock, so only its shape can be checked.
    EXPECT_TRUE(std::regex_match(format_timestamp(), timestamp_shape));
}

// Shorter names are padded to five, then one blank follows, so WARN and INFO show two blanks and
// ERROR one. Readers that cut a line at a fixed column rely on this.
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

// One start of the log: what lies in the folder beforehand, and whether opening it must already
// move the log aside.
struct RotationCase {
    const char* name;
    std::optional<std::size_t> log_size;  // none = no log file yet
    bool old_exists;
    bool rotated;
};

// The limit is 2 * 1024 * 1024 = 2'097'152 bytes and is tested both at open and after a write.
// With 2'097'151 bytes, open appends; the 9 bytes of the new line then bring the file to
// 2'097'160, so it is rotated at once.
TEST(LogRotation, RotatesAtStartOnceTheFileHasReachedTwoMebibytes) {
    const RotationCase cases[] = {
        {"no file yet", std::nullopt, false, false},
        {"one byte below the limit (appended to, then rotated as it passes the limit)", 2'097'151, true, false},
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
            // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
            // Equality also shows that an older generation was replaced, not added to.
            EXPECT_TRUE(dir.read("parlo.log.old") == former) << c.name;
        } else if (c.log_size) {
            // The rotation follows the write, so the new line goes into the old generation and the
            // current file is left empty.
            EXPECT_EQ(dir.read("parlo.log"), "") << c.name;
            EXPECT_TRUE(dir.read("parlo.log.old") == former + "new line\n") << c.name;
        } else {
            EXPECT_EQ(dir.read("parlo.log"), "new line\n") << c.name;
            EXPECT_EQ(dir.read("parlo.log.old"), "") << c.name;
        }
    }
    // The temporary folder exists until the whole expression is done, so only its subfolder is
    // missing; open answers with null.
    EXPECT_EQ(LogFile::open(TempFolder().path() / "missing"), nullptr);
}

TEST(LogFileWrites, TwoThreadsProduceOnlyWholeLines) {
    TempFolder dir;
    // Each line takes 24 + 1 + 6 + 700 + 1 = 732 bytes, so 4000 lines make 2'928'000 bytes. That
    // is more than the usual two mebibytes, and a rotation would take lines out of the file
    // counted below.
    auto file = LogFile::open(dir.path(), /*rotate_at=*/16 << 20);
    ASSERT_TRUE(file);
    constexpr int per_thread = 2000;
    auto writer = [&](char mark) {
        const std::string message(700, mark);
        for (int i = 0; i < per_thread; ++i) file->write_line(format_line(format_timestamp(), Level::Info, message));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    // Both threads hold references to locals of this test and must end before the file is read.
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
    // Exact counts show that no line was lost, which the check for mixed lines alone would miss.
    EXPECT_EQ(count_a, per_thread);
    EXPECT_EQ(count_b, per_thread);
}

// A run that logs without end keeps two generations of at most about the
// rotation size; should the rotation fail, the file stops at twice that.
TEST(LogFileWrites, TheFileIsRotatedAsSoonAsItPassesItsSizeDuringARun) {
    TempFolder dir;
    constexpr std::uintmax_t limit = 10'000;
    auto file = LogFile::open(dir.path(), limit);
    ASSERT_TRUE(file);
    // 24 + 1 + 6 + 90 + 1 = 122 bytes. The 82nd line brings the file to 10'004 bytes and triggers
    // the rotation, so an old generation is at least the limit but less than one line above it.
    const std::string line = format_line(format_timestamp(), Level::Info, std::string(90, 'x'));
    for (int i = 0; i < 1000; ++i) file->write_line(line);  // 116 KB in all
    EXPECT_LT(dir.read("parlo.log").size(), limit);
    EXPECT_GE(dir.read("parlo.log.old").size(), limit);
    EXPECT_LT(dir.read("parlo.log.old").size(), limit + line.size());

    // A log that cannot be rotated (the old generation's name is a folder
    // with something in it) stops growing at twice its size.
    TempFolder stuck;
    std::filesystem::create_directories(stuck.path() / "parlo.log.old" / "kept");
    auto stuck_file = LogFile::open(stuck.path(), limit);
    ASSERT_TRUE(stuck_file);
    for (int i = 0; i < 1000; ++i) stuck_file->write_line(line);
    EXPECT_LT(stuck.read("parlo.log").size(), 2 * limit + line.size());
    // The failed rotation must not clear the folder that stands in its way.
    EXPECT_TRUE(std::filesystem::is_directory(stuck.path() / "parlo.log.old" / "kept"));
}

TEST(LogLines, TextFromOutsideStaysOneLineEscapedAndCut) {
    // The views carry their own length, which lets the row with a NUL byte reach past it.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"plain words, Zoë and 日本語", "plain words, Zoë and 日本語"},
        {"boom\n2026-01-01T00:00:00.000Z WARN  forged", "boom\\n2026-01-01T00:00:00.000Z WARN  forged"},
        {"\x1b[31mred\x1b[0m\r\t\x7f", "\\x1b[31mred\\x1b[0m\\r\\t\\x7f"},
        {std::string_view("nul\0byte", 8), "nul\\x00byte"},
        {"next line\u0085, separators\u2028\u2029, right-to-left \u202e override",
         "next line\\u0085, separators\\u2028\\u2029, right-to-left \\u202e override"},
        {"bad \xff\xc3 bytes", "bad \\xff\\xc3 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::escape_controls(c.in), c.out) << c.in;
        // These texts are shorter than max_message_bytes, so only the escaping shows and both
        // functions agree.
        EXPECT_EQ(log_message_text(c.in), c.out) << c.in;
    }

    // 16 KB of a peer's message: kept to its start, never cut inside a
    // character, and the line says how much is missing.
    std::string huge = "\n" + std::string(max_message_bytes - 2, 'a') + "é" + std::string(16000, 'b');
    // The newline and the a's fill max_message_bytes - 1 bytes, so the limit falls between the two
    // bytes of é and the whole character goes. Missing are 2 + 16000 = 16002 bytes, counted in the
    // raw text, where the newline is one byte and not the two of its escape.
    const std::string text = log_message_text(huge);
    EXPECT_EQ(text, "\\n" + std::string(max_message_bytes - 2, 'a') + "… (" + std::to_string(huge.size() - max_message_bytes + 1) + " bytes cut)");
    EXPECT_TRUE(base::is_valid_utf8(text));
}

TEST(LogLines, OneStatementWritesAtMostItsBurstASecondAndCountsTheRest) {
    using namespace std::chrono_literals;
    LineThrottle throttle;
    // A kind is a source file and a line number, so texts that differ from call to call still
    // share one allowance.
    const LineThrottle::Kind flood{"session.cpp", 184};
    const LineThrottle::Kind other{"watch.cpp", 29};
    const auto t0 = LineThrottle::Clock::time_point{} + 100s;
    int written = 0;
    for (int i = 0; i < 20000; ++i) {
        // 20000 steps of 10 microseconds span 200 milliseconds, so the whole flood falls within
        // one second.
        const auto v = throttle.admit(flood, "Discord RPC error 4000: " + std::to_string(i), t0 + i * 10us);
        EXPECT_TRUE(v.notes.empty());
        written += v.write;
    }
    EXPECT_EQ(written, LineThrottle::burst_per_second);
    // Another statement is not held up by the flood.
    EXPECT_TRUE(throttle.admit(other, "Discord is running", t0 + 500ms).write);

    // The first line after the second is over brings the count along.
    const auto later = throttle.admit(other, "Discord is no longer running", t0 + 1200ms);
    EXPECT_TRUE(later.write);
    // Ten lines were written, numbers 0 to 9, which leaves 19990; the sample is the last one
    // written. The note comes with a line of another kind, so the count appears even if the
    // flooding statement stays silent.
    EXPECT_EQ(later.notes, std::vector<std::string>{"left out 19990 more lines like: Discord RPC error 4000: 9"});
    const auto next = throttle.admit(flood, "Discord RPC error 4000: again", t0 + 1300ms);
    EXPECT_TRUE(next.write);
    EXPECT_TRUE(next.notes.empty()) << "each count is written once";
}

}  // namespace
}  // namespace parlo::logging

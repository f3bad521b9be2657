#pragma once
// Keeps the log bounded whatever arrives from outside. Lines of one kind (the
// same logging statement) pass at most `burst_per_second` a second; the rest
// are only counted, and the count is written as a note of its own with the
// next line that is written once that second is over. A line's message is
// cut at max_message_bytes and its control characters escaped.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::logging {

// The longest message written; a longer one ends in "… (<n> bytes cut)".
inline constexpr std::size_t max_message_bytes = 480;

// `message` as one line of the log: cut after at most max_message_bytes
// (never inside a UTF-8 sequence) with a note of how much was cut, and
// escaped (escape_controls), so no text from outside can start a line of
// its own or colour the terminal that shows the log.
std::string log_message_text(std::string_view message);

class LineThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int burst_per_second = 10;

    // One logging statement: its file and line.
    struct Kind {
        const char* file;
        std::uint_least32_t line;
        friend auto operator<=>(const Kind&, const Kind&) = default;
    };

    struct Verdict {
        std::vector<std::string> notes;  // "left out <n> more lines like: <start of the last line written>"
        bool write = false;              // the line itself
    };

    // What to write for a line of `kind` at `now` (notes first).
    Verdict admit(Kind kind, std::string_view message, Clock::time_point now);

private:
    struct Seen {
        Clock::time_point second_started{};
        int written = 0;
        std::uint64_t left_out = 0;
        std::string sample;
    };
    std::map<Kind, Seen> kinds_;
    int kinds_with_left_out_ = 0;
};

}  // namespace parlo::logging

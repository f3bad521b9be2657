/*
 * Bounds what reaches the log: one part cuts and escapes a message, the other decides per logging
 * statement whether a line is written or only counted. The throttle takes no lock itself, so
 * callers sharing one must serialise their calls to admit.
 */
#include "logging/line_throttle.hpp"

#include "base/utf8.hpp"

namespace parlo::logging {
namespace {

constexpr std::size_t sample_bytes = 80;

// The length of the longest start of `text` of at most `limit` bytes that
// ends between two UTF-8 sequences.
std::size_t utf8_cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[at] is the first byte dropped. If a two-byte character fills bytes 79 and 80 and the
    // limit is 80, `at` steps back to 79 and the whole character goes.
    std::size_t at = limit;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::string log_message_text(std::string_view message) {
    const std::size_t kept = utf8_cut(message, max_message_bytes);
    std::string out = base::escape_controls(message.substr(0, kept));
    if (kept < message.size()) out += "… (" + std::to_string(message.size() - kept) + " bytes cut)";
    return out;
}

LineThrottle::Verdict LineThrottle::admit(Kind kind, std::string_view message, Clock::time_point now) {
    Verdict verdict;
    // Runs before the window below restarts, which would make a due count wait another second. Of
    // 25 lines in one second 10 pass, and a later call of any kind reports 15.
    if (kinds_with_left_out_ > 0) {
        for (auto& [k, seen] : kinds_) {
            if (seen.left_out == 0 || now - seen.second_started < std::chrono::seconds(1)) continue;
            verdict.notes.push_back("left out " + std::to_string(seen.left_out) + " more lines like: " + seen.sample);
            seen.left_out = 0;
            --kinds_with_left_out_;
        }
    }
    Seen& seen = kinds_[kind];
    if (seen.written == 0 || now - seen.second_started >= std::chrono::seconds(1)) {
        seen.second_started = now;
        seen.written = 0;
    }
    if (seen.written < burst_per_second) {
        ++seen.written;
        seen.sample = std::string(message.substr(0, utf8_cut(message, sample_bytes)));
        if (seen.sample.size() < message.size()) seen.sample += "…";
        verdict.write = true;
    } else {
        // Counts a kind once, at its first dropped line, so the scan above is skipped while
        // nothing is owed.
        if (seen.left_out++ == 0) ++kinds_with_left_out_;
    }
    return verdict;
}

}  // namespace parlo::logging

#pragma once
// What the fatal-error hooks share: a timestamp and a PANIC line made without
// allocating or locking, so that a fatal-signal handler may use them.
#include <cstddef>
#include <cstdint>

namespace parlo::logging {

inline constexpr std::size_t timestamp_length = 24;

// Writes the 24 characters of the timestamp (no terminator) into `out`.
void format_timestamp_into(char* out, std::int64_t unix_ms) noexcept;

// "<timestamp> PANIC <description>\n" into the log file, if one is open, in one
// write without the file's lock. Descriptions longer than a few hundred
// characters are cut. Async-signal-safe.
void write_panic_line_from_signal(const char* description) noexcept;

// Per OS: routes fatal signals (Linux: SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL) or unhandled structured exceptions (Windows) to a PANIC line, then
// lets the default action end the process as it would have.
void install_fatal_signal_hook();

}  // namespace parlo::logging

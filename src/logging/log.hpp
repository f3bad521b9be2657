#pragma once
// The logging facade every module writes through: a level, a target (the
// module, "parlo_lib::transport" and so on) and a message. Records below the
// maximum level (info) are dropped before their message is even formatted:
// use PARLO_LOG so the message expression is only evaluated when it is kept.
//
// Once init_logging has run, every kept record becomes one line of the log
// file "parlo.log" in the configuration folder:
//   2025-01-31T08:05:09.042Z WARN  could not save the overlay position: ...
// (UTC timestamp, the level in a five-character column, the message; the
// target is not written). Before that, and when the file cannot be opened,
// records go nowhere (but still reach the test observer).
#include "base/config_dir.hpp"

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace parlo::logging {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// True when a record of this level would be written (error, warn, info).
bool enabled(Level level);

// Writes one record (when enabled) as one whole line of the file: its
// message cut and escaped (log_message_text), and at most
// LineThrottle::burst_per_second lines a second from one logging statement
// (`site`), the rest counted in a note (logging/line_throttle.hpp).
void write(Level level, std::string_view target, std::string_view message,
           std::source_location site = std::source_location::current());

// Tests can watch records that pass the level filter; empty = stop watching.
using Observer = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_observer(Observer observer);

// The log file is rotated at start-up once it has reached this size, and
// during a run as soon as it passes it.
inline constexpr std::uintmax_t rotate_at_bytes = 2'097'152;

// Starts the log for this process, once: rotates "parlo.log" in `dir` to
// "parlo.log.old" when it has reached rotate_at_bytes, opens it for appending,
// installs the fatal-error hooks (uncaught exceptions, fatal signals) that
// write a " PANIC " line, and logs the banner "--- Parlo starting, log=<path>".
// Every failure is silent and leaves the program without a log; a second call
// does nothing.
void init_logging(const base::ConfigDir& dir);

// Installs the uncaught-exception hook in the calling thread too. Some C++
// runtimes (Microsoft's) keep the terminate handler per thread, so every
// thread the program starts calls this first; where the handler is
// process-wide it changes nothing. Safe to call before init_logging.
void install_thread_fatal_hooks();

// The time as 24 characters of UTC: "2025-01-31T08:05:09.042Z". Times before
// 1970 read as 1970-01-01T00:00:00.000Z; milliseconds are truncated.
std::string format_timestamp();
std::string format_timestamp(std::int64_t unix_ms);

// One line of the file: timestamp, blank, level in five columns, blank,
// message, line feed.
std::string format_line(std::string_view timestamp, Level level, std::string_view message);

// Writes "<timestamp> PANIC <description>" and a line feed to the log file,
// when one is open. A description with line breaks spans several lines.
void write_panic_line(std::string_view description);

}  // namespace parlo::logging

#define PARLO_LOG(level, target, ...)                                      \
    do {                                                                   \
        if (::parlo::logging::enabled(level))                              \
            ::parlo::logging::write((level), (target), (__VA_ARGS__));     \
    } while (0)
#define PARLO_ERROR(target, ...) PARLO_LOG(::parlo::logging::Level::Error, target, __VA_ARGS__)
#define PARLO_WARN(target, ...) PARLO_LOG(::parlo::logging::Level::Warn, target, __VA_ARGS__)
#define PARLO_INFO(target, ...) PARLO_LOG(::parlo::logging::Level::Info, target, __VA_ARGS__)
#define PARLO_DEBUG(target, ...) PARLO_LOG(::parlo::logging::Level::Debug, target, __VA_ARGS__)

/*
 * Turns log calls into lines of one process-wide file and records fatal errors there. A record
 * passes the level filter and then the throttle before it is stamped, escaped and written; the
 * observer hears of it even when the throttle drops it. init_logging publishes the file through an
 * atomic pointer, and until then writers find null and write no line. The panic paths go round
 * both the throttle and the file's lock.
 */
#include "logging/log.hpp"

#include "base/atomic_file.hpp"
#include "base/ids_and_time.hpp"
#include "logging/fatal_hooks.hpp"
#include "logging/line_throttle.hpp"
#include "logging/log_file.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace parlo::logging {
namespace {

std::mutex observer_mu;
Observer observer;

std::mutex throttle_mu;
LineThrottle throttle;

// The process's log file: set once by init_logging, never closed.
std::atomic<LogFile*> log_file{nullptr};

std::string_view level_column(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN ";
        case Level::Info: return "INFO ";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?????";
}

// Fills from the right, pads with zeros and drops higher digits: 42 in width 3 gives "042". The
// value must not be negative, or the characters would fall below '0'.
void put_digits(char* out, std::int64_t value, int width) noexcept {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Rethrowing is the way to get from an exception_ptr back to a typed exception whose what() can be
// read.
std::string describe_current_exception() {
    std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return std::string("terminate called after an uncaught exception:\n") + e.what();
    } catch (...) {
        return "terminate called after an uncaught exception of unknown type";
    }
}

[[noreturn]] void on_terminate() noexcept {
    write_panic_line(describe_current_exception());
    // abort() raises SIGABRT; the line is written, so let it end the process plainly.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

bool enabled(Level level) { return level <= Level::Info; }

void write(Level level, std::string_view target, std::string_view message, std::source_location site) {
    if (!enabled(level)) return;
    if (LogFile* file = log_file.load(std::memory_order_acquire)) {
        LineThrottle::Verdict verdict;
        {
            // Held only for the decision, so a slow disk write does not keep other threads waiting
            // at the throttle.
            std::lock_guard lock(throttle_mu);
            verdict = throttle.admit({site.file_name(), site.line()}, message, LineThrottle::Clock::now());
        }
        if (!verdict.notes.empty() || verdict.write) {
            const std::string timestamp = format_timestamp();
            for (const std::string& note : verdict.notes)
                file->write_line(format_line(timestamp, Level::Info, log_message_text(note)));
            if (verdict.write) file->write_line(format_line(timestamp, level, log_message_text(message)));
        }
    }
    // The observer runs under this non-recursive mutex and gets the message uncut and unescaped.
    // It must not log an enabled record or call set_observer, since either would lock the mutex
    // again.
    std::lock_guard lock(observer_mu);
    if (observer) observer(level, target, message);
}

void set_observer(Observer o) {
    std::lock_guard lock(observer_mu);
    observer = std::move(o);
}

void format_timestamp_into(char* out, std::int64_t unix_ms) noexcept {
    if (unix_ms < 0) unix_ms = 0;
    std::int64_t secs = unix_ms / 1000;
    const std::int64_t millis = unix_ms % 1000;
    std::int64_t days = secs / 86400;
    const std::int64_t sod = secs % 86400;
    // Days since 1970-01-01 to a proleptic Gregorian date, in 400-year eras
    // counted from 0000-03-01.
    days += 719468;
    // Years here start in March, which puts the leap day last. For 2025-01-31, days is 739587, so
    // era is 5, doe 9102, yoe 24 and doy 336. Then mp is 10, counted from March, which gives day
    // 31, month 1 and, as January belongs to the next calendar year, 24 + 2000 + 1 = 2025.
    const std::int64_t era = days / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    // The remainder keeps the year in its four columns, so the fixed offsets below hold.
    put_digits(out, year % 10000, 4);
    out[4] = '-';
    put_digits(out + 5, month, 2);
    out[7] = '-';
    put_digits(out + 8, day, 2);
    out[10] = 'T';
    put_digits(out + 11, sod / 3600, 2);
    out[13] = ':';
    put_digits(out + 14, sod / 60 % 60, 2);
    out[16] = ':';
    put_digits(out + 17, sod % 60, 2);
    out[19] = '.';
    put_digits(out + 20, millis, 3);
    out[23] = 'Z';
}

std::string format_timestamp(std::int64_t unix_ms) {
    std::string out(timestamp_length, ' ');
    format_timestamp_into(out.data(), unix_ms);
    return out;
}

std::string format_timestamp() { return format_timestamp(base::unix_now_ms()); }

std::string format_line(std::string_view timestamp, Level level, std::string_view message) {
    std::string line;
    // The 8 is two blanks, five level columns and the line feed.
    line.reserve(timestamp.size() + 8 + message.size());
    line.append(timestamp).append(" ").append(level_column(level)).append(" ").append(message).append("\n");
    return line;
}

void write_panic_line(std::string_view description) {
    LogFile* file = log_file.load(std::memory_order_acquire);
    if (file == nullptr) return;
    std::string line = format_timestamp();
    line.append(" PANIC ").append(description).append("\n");
    file->write_line_unlocked(line);
}

// Uses a stack buffer because a signal handler may have interrupted the allocator.
void write_panic_line_from_signal(const char* description) noexcept {
    LogFile* file = log_file.load(std::memory_order_acquire);
    if (file == nullptr) return;
    char line[512];
    format_timestamp_into(line, base::unix_now_ms());
    std::size_t n = timestamp_length;
    const char* parts[] = {" PANIC ", description};
    for (const char* part : parts) {
        std::size_t len = std::strlen(part);
        // Keeps one byte free for the line feed: after 24 timestamp bytes and " PANIC ", 512 - 1 -
        // 31 leaves 480 for the description.
        if (len > sizeof line - 1 - n) len = sizeof line - 1 - n;
        std::memcpy(line + n, part, len);
        n += len;
    }
    line[n++] = '\n';
    file->write_line_unlocked(std::string_view(line, n));
}

void init_logging(const base::ConfigDir& dir) {
    if (!dir || log_file.load(std::memory_order_acquire) != nullptr) return;
    (void)base::create_folders(*dir);
    std::unique_ptr<LogFile> opened = LogFile::open(*dir);
    if (!opened) return;
    LogFile* expected = nullptr;
    // Two threads can both pass the check at the top. The one that loses this exchange returns,
    // and its unique_ptr closes the file it opened; the winner releases ownership below because
    // the global pointer now refers to the object.
    if (!log_file.compare_exchange_strong(expected, opened.get(), std::memory_order_acq_rel)) return;
    const std::string path = opened.release()->path().string();  // lives for the rest of the process
    std::set_terminate(on_terminate);
    install_fatal_signal_hook();
    PARLO_INFO("parlo_lib::logging", "--- Parlo starting, log=" + path);
}

void install_thread_fatal_hooks() {
    // Without a log file the runtime's own handler is the right one.
    if (log_file.load(std::memory_order_acquire) != nullptr) std::set_terminate(on_terminate);
}

}  // namespace parlo::logging

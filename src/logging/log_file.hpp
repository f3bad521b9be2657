#pragma once
// The open log file. The process keeps one (see init_logging); tests open their
// own to check rotation and whole lines.
#include "logging/append_file.hpp"
#include "logging/log.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace parlo::logging {

class LogFile {
public:
    // Rotates "parlo.log" in `dir` when it has reached `rotate_at` (a failed
    // step is skipped), then opens it for appending, creating it when missing.
    // None when it cannot be opened, or is no regular file of the user's (a
    // link, a named pipe, a folder: it is left as it is).
    static std::unique_ptr<LogFile> open(const std::filesystem::path& dir, std::uintmax_t rotate_at = rotate_at_bytes);

    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a whole line under the file's lock with one write call, so lines
    // of different threads never interleave. A failed write loses that line.
    // Once the file passes its rotation size it is rotated and a new one
    // started; should that fail, lines are dropped from twice that size on.
    void write_line(std::string_view line);

    // Appends without taking the lock: for the fatal-error hooks, which must not
    // wait for a lock that the failing thread may hold. The file is opened in
    // append mode, so the one write lands after whole lines.
    void write_line_unlocked(std::string_view line) noexcept;

private:
    LogFile(std::filesystem::path path, FileHandle handle, std::uintmax_t size, std::uintmax_t rotate_at)
        : path_(std::move(path)), handle_(handle), size_(size), rotate_at_(rotate_at) {}

    std::filesystem::path path_;
    std::atomic<FileHandle> handle_;
    std::mutex mu_;
    std::uintmax_t size_;  // under mu_
    std::uintmax_t rotate_at_;
};

// "parlo.log" -> "parlo.log.old": the previous generation's name.
std::filesystem::path old_log_path(const std::filesystem::path& log_path);

}  // namespace parlo::logging

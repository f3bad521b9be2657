#pragma once
// The open log file. The process keeps one (see init_logging); tests open their
// own to check rotation and whole lines.
#include "logging/append_file.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace parlo::logging {

class LogFile {
public:
    // Rotates "parlo.log" in `dir` when it has reached rotate_at_bytes (a failed
    // step is skipped), then opens it for appending, creating it when missing.
    // None when it cannot be opened.
    static std::unique_ptr<LogFile> open(const std::filesystem::path& dir);

    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a whole line under the file's lock with one write call, so lines
    // of different threads never interleave. A failed write loses that line.
    void write_line(std::string_view line);

    // Appends without taking the lock: for the fatal-error hooks, which must not
    // wait for a lock that the failing thread may hold. The file is opened in
    // append mode, so the one write lands after whole lines.
    void write_line_unlocked(std::string_view line) noexcept;

private:
    LogFile(std::filesystem::path path, FileHandle handle) : path_(std::move(path)), handle_(handle) {}

    std::filesystem::path path_;
    FileHandle handle_;
    std::mutex mu_;
};

// "parlo.log" -> "parlo.log.old": the previous generation's name.
std::filesystem::path old_log_path(const std::filesystem::path& log_path);

}  // namespace parlo::logging

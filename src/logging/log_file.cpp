#include "logging/log_file.hpp"

#include "logging/log.hpp"

#include <system_error>

namespace parlo::logging {

std::filesystem::path old_log_path(const std::filesystem::path& log_path) {
    std::filesystem::path old = log_path;
    old.replace_extension("log.old");
    return old;
}

std::unique_ptr<LogFile> LogFile::open(const std::filesystem::path& dir) {
    std::filesystem::path path = dir / "parlo.log";
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size >= rotate_at_bytes) {
        const std::filesystem::path old = old_log_path(path);
        std::filesystem::remove(old, ec);
        std::filesystem::rename(path, old, ec);
    }
    FileHandle handle = open_for_append(path);
    if (handle == no_file) return nullptr;
    return std::unique_ptr<LogFile>(new LogFile(std::move(path), handle));
}

LogFile::~LogFile() { close_file(handle_); }

void LogFile::write_line(std::string_view line) {
    std::lock_guard lock(mu_);
    (void)append_bytes(handle_, line.data(), line.size());
}

void LogFile::write_line_unlocked(std::string_view line) noexcept {
    (void)append_bytes(handle_, line.data(), line.size());
}

}  // namespace parlo::logging

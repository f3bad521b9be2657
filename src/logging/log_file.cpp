#include "logging/log_file.hpp"

#include "base/user_file.hpp"
#include "logging/log.hpp"

#include <system_error>

namespace parlo::logging {

std::filesystem::path old_log_path(const std::filesystem::path& log_path) {
    std::filesystem::path old = log_path;
    old.replace_extension("log.old");
    return old;
}

namespace {

// The log becomes the previous generation; failed steps are skipped. False
// when the log is still where it was.
bool rotate(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path old = old_log_path(path);
    std::filesystem::remove(old, ec);
    std::filesystem::rename(path, old, ec);
    return !ec;
}

}  // namespace

std::unique_ptr<LogFile> LogFile::open(const std::filesystem::path& dir, std::uintmax_t rotate_at) {
    std::filesystem::path path = dir / "parlo.log";
    base::UserFileEntry entry = base::inspect_user_file(path);
    if (entry.refusal == base::FileRefusal::none && !entry.is_link && entry.size >= rotate_at) {
        rotate(path);
        entry = base::inspect_user_file(path);
    }
    // A log that is no regular file of the user's (a named pipe, a link) is
    // left as it is, and this run has no log.
    const base::AppendOpen opened = base::open_user_file_for_append(path);
    if (opened.handle == base::no_user_file) return nullptr;
    const std::uintmax_t size = entry.refusal == base::FileRefusal::none ? entry.size : 0;
    return std::unique_ptr<LogFile>(new LogFile(std::move(path), opened.handle, size, rotate_at));
}

LogFile::~LogFile() { close_file(handle_.load()); }

void LogFile::write_line(std::string_view line) {
    std::lock_guard lock(mu_);
    if (size_ >= 2 * rotate_at_) return;  // rotation failed: keep the disk
    if (append_bytes(handle_.load(), line.data(), line.size())) size_ += line.size();
    if (size_ < rotate_at_ || !rotate(path_)) return;
    const base::AppendOpen fresh = base::open_user_file_for_append(path_);
    if (fresh.handle == base::no_user_file) return;
    // The fatal-error hooks may be writing through the old handle this very
    // moment: it is closed only after the new one is in place.
    close_file(handle_.exchange(fresh.handle));
    size_ = 0;
}

void LogFile::write_line_unlocked(std::string_view line) noexcept {
    (void)append_bytes(handle_.load(), line.data(), line.size());
}

}  // namespace parlo::logging

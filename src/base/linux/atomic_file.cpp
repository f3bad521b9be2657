// Linux: replacement through open/write/fsync/rename, owner-only folders.
#include "base/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlo::base {
namespace {

// write may take only part of the bytes, so the loop drops what was written and goes on with the
// rest; a call interrupted by a signal is repeated.
Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Makes the rename itself durable; a failure only weakens that, so it is ignored.
void sync_folder(const std::filesystem::path& dir) {
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& link_or_file, std::string_view bytes,
                               FileAccess access) {
    const std::filesystem::path file = replacement_target(link_or_file);
    // The umask still applies: 0666 under a umask of 022 gives 0644.
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    std::filesystem::path temp;
    int fd = -1;
    // A fresh name each try: one left by a crashed writer is never reused.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = detail::temp_path_for(file);
        // O_EXCL refuses a name that exists, even as a link. Only that refusal leads to another
        // try; other errors leave the loop with errno kept for the report below.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(os_error(errno));

    // Shared exit for failures once the temporary file exists. Callers build the error from errno
    // before this runs, since close and unlink may change it.
    auto abandon = [&](Error e) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(std::move(e));
    };
    Status st = detail::run_write_fault_hook(WriteStep::TempOpened, temp);
    if (!st) return abandon(std::move(st.error()));
    if (st = write_all(fd, bytes); !st) return abandon(std::move(st.error()));
    if (st = detail::run_write_fault_hook(WriteStep::BytesWritten, temp); !st) return abandon(std::move(st.error()));
    // The bytes must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) return abandon(os_error(errno));
    if (st = detail::run_write_fault_hook(WriteStep::Flushed, temp); !st) return abandon(std::move(st.error()));
    int rc = ::close(fd);
    // Cleared even if close failed, so that abandon does not close a number another thread may
    // have been given since.
    fd = -1;
    if (rc != 0) return abandon(os_error(errno));
    // The name switches in one step: whoever opens it gets the whole old file or the whole new
    // one.
    if (::rename(temp.c_str(), file.c_str()) != 0) return abandon(os_error(errno));
    sync_folder(file.parent_path());
    return {};
}

void keep_owner_only(const std::filesystem::path& file) {
    // Never through a link, and only the user's own regular files and folders.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Checked and changed through the same descriptor, so both concern one file. Masking with 0700
    // turns 0644 into 0600 and 0755 into 0700.
    if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        (void)::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

// Creates one level at a time from the top; levels that exist keep their rights.
Status create_folders(const std::filesystem::path& dir) {
    std::filesystem::path built;
    for (const auto& part : dir) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return fail(os_error(errno));
    }
    // EEXIST also comes back for a plain file, so the end result is checked. stat follows links: a
    // link to a folder passes.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(os_error(errno));
    if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
    return {};
}

}  // namespace parlo::base

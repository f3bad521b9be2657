// Linux: lstat/stat before opening, O_NONBLOCK so a named pipe or a device
// never blocks the open, O_NOFOLLOW where no link was found, and fstat on the
// open descriptor to catch an entry swapped in between.
#include "base/user_file.hpp"

#include "base/atomic_file.hpp"
#include "base/linux/file_rules.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace parlo::base {
namespace {

FileRefusal judge(const struct stat& st) { return judge_file(st); }

// The folder that holds what `file` names (a link's target for a link): a
// file in a folder that others may write to can be swapped under the reader.
FileRefusal judge_folder_of(const std::filesystem::path& file, bool is_link) {
    const std::filesystem::path dir = (is_link ? resolve_links(file) : file).parent_path();
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return FileRefusal::unreadable;
    return judge_folder(st);
}

bool missing_errno(int e) { return e == ENOENT || e == ENOTDIR; }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Opens what inspect found, with `flags`; none (and the refusal set) when the
// entry changed into something else meanwhile.
int open_checked(const std::filesystem::path& file, const UserFileEntry& entry, int flags, FileRefusal& refusal,
                 int& error) {
    int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC | (entry.is_link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno;
        refusal = missing_errno(error) ? FileRefusal::missing
                  : error == ELOOP     ? (entry.is_link ? FileRefusal::broken_link : FileRefusal::not_a_file)
                                       : FileRefusal::unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        refusal = FileRefusal::unreadable;
        return -1;
    }
    refusal = judge(st);
    if (refusal != FileRefusal::none) {
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; later reads and writes need not know.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

UserFileEntry inspect_user_file(const std::filesystem::path& file) {
    UserFileEntry entry;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        entry.refusal = missing_errno(errno) ? FileRefusal::missing : FileRefusal::unreadable;
        return entry;
    }
    if (S_ISLNK(st.st_mode)) {
        entry.is_link = true;
        if (::stat(file.c_str(), &st) != 0) {
            entry.refusal = missing_errno(errno) || errno == ELOOP ? FileRefusal::broken_link : FileRefusal::unreadable;
            return entry;
        }
    }
    entry.refusal = judge(st);
    if (entry.refusal == FileRefusal::none) entry.refusal = judge_folder_of(file, entry.is_link);
    entry.size = static_cast<std::uintmax_t>(st.st_size);
    return entry;
}

UserFileText read_user_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    const UserFileEntry entry = inspect_user_file(file);
    UserFileText out = start_reading(entry, max_bytes);
    if (out.refusal != FileRefusal::none) return out;

    int error = 0;
    Fd fd{open_checked(file, entry, O_RDONLY, out.refusal, error)};
    if (fd.fd < 0) {
        if (error != 0) out.error = os_error(error);
        return out;
    }
    read_bounded(out, max_bytes, [&fd](std::span<char> into) -> std::expected<std::size_t, int> {
        for (;;) {
            const ssize_t n = ::read(fd.fd, into.data(), into.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::unexpected(errno);
        }
    });
    return out;
}

AppendOpen open_user_file_for_append(const std::filesystem::path& file) {
    AppendOpen out;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const UserFileEntry entry = inspect_user_file(file);
        out.is_link = entry.is_link;
        out.refusal = entry.refusal;
        if (entry.refusal == FileRefusal::missing) {
            out.refusal = judge_folder_of(file, false);
            if (out.refusal != FileRefusal::none) return out;
            // Created here and nowhere else: never through a link.
            int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                out.refusal = FileRefusal::none;
                out.handle = fd;
                return out;
            }
            if (errno == EEXIST) continue;  // made meanwhile: look again
            out.refusal = FileRefusal::unreadable;
            return out;
        }
        if (entry.is_link && entry.refusal == FileRefusal::none) out.refusal = FileRefusal::not_a_file;
        if (out.refusal != FileRefusal::none) return out;
        int error = 0;
        int fd = open_checked(file, entry, O_WRONLY | O_APPEND, out.refusal, error);
        if (fd < 0) return out;
        // Owner-only, as the file may name the members of the user's channels.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
        out.handle = fd;
        return out;
    }
    return out;
}

}  // namespace parlo::base

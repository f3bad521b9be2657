// Linux: replacement through a handle of the folder that holds the file:
// openat/write/fsync/renameat, never a second lookup of a path; owner-only
// folders.
#include "base/atomic_file.hpp"

#include "base/linux/file_rules.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace parlo::base {
namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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

Error folder_error(FileRefusal refusal, const std::filesystem::path& dir) {
    const std::string name = dir.empty() ? "." : dir.string();
    if (refusal == FileRefusal::not_yours) return Error("the folder " + name + " belongs to another user");
    if (refusal == FileRefusal::open_folder) return Error("other users may write to the folder " + name);
    return os_error(ENOTDIR);
}

// `dir` (relative to the folder `at`) opened once, and refused unless it is private.
Result<Fd> open_private_folder(int at, const std::filesystem::path& dir) {
    Fd folder(::openat(at, dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return fail(os_error(errno));
    struct stat st {};
    if (::fstat(folder.fd, &st) != 0) return fail(os_error(errno));
    if (const FileRefusal refusal = judge_folder(st); refusal != FileRefusal::none) return fail(folder_error(refusal, dir));
    return folder;
}

// Where a replacement writes: a folder's handle and a name in it.
struct Place {
    Fd folder;
    std::string name;
};

// The file that the links from `name` in `folder` lead to, when it is one of
// the user's own (judge_file) in a private folder. Each link is read once and
// each folder opened from the handle of the one before, so what is checked
// here is what the caller then writes. None when `name` is no link, or leads
// anywhere else (nowhere, round in a loop, to another user's file ...).
std::optional<Place> follow_links(int folder, const std::string& name) {
    std::optional<Place> at;
    int at_folder = folder;
    std::string at_name = name;
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(at_folder, at_name.c_str(), target, sizeof target);
        if (n < 0) {
            if (errno != EINVAL || !at) return std::nullopt;  // gone, or no link at all
            struct stat st {};
            if (::fstatat(at_folder, at_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
            if (judge_file(st) != FileRefusal::none) return std::nullopt;
            return at;
        }
        if (static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
        const std::filesystem::path next(std::string(target, static_cast<std::size_t>(n)));
        const std::string next_name = next.filename().string();
        if (next_name.empty() || next_name == "." || next_name == "..") return std::nullopt;
        Result<Fd> next_folder = open_private_folder(at_folder, next.parent_path());
        if (!next_folder) return std::nullopt;
        at = Place{std::move(*next_folder), next_name};
        at_folder = at->folder.fd;
        at_name = next_name;
    }
    return std::nullopt;
}

}  // namespace

Status check_private_folder(const std::filesystem::path& dir) {
    Result<Fd> folder = open_private_folder(AT_FDCWD, dir);
    if (!folder) return fail(std::move(folder.error()));
    return {};
}

Status replace_file_atomically(const std::filesystem::path& link_or_file, std::string_view bytes,
                               FileAccess access) {
    Result<Fd> dir = open_private_folder(AT_FDCWD, link_or_file.parent_path());
    if (!dir) return fail(std::move(dir.error()));
    const std::string entry = link_or_file.filename().string();
    // A link to a file of the user's: that file is replaced in its own folder.
    const std::optional<Place> target = follow_links(dir->fd, entry);
    const int folder = target ? target->folder.fd : dir->fd;
    const std::string& name = target ? target->name : entry;

    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    std::filesystem::path temp;
    int fd = -1;
    // A fresh name each try: one left by a crashed writer is never reused.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = detail::temp_path_for(name);
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(os_error(errno));

    auto abandon = [&](Error e) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlinkat(folder, temp.c_str(), 0);
        return fail(std::move(e));
    };
    Status st = detail::run_write_fault_hook(WriteStep::TempOpened, temp);
    if (!st) return abandon(std::move(st.error()));
    if (st = write_all(fd, bytes); !st) return abandon(std::move(st.error()));
    if (st = detail::run_write_fault_hook(WriteStep::BytesWritten, temp); !st) return abandon(std::move(st.error()));
    if (::fsync(fd) != 0) return abandon(os_error(errno));
    if (st = detail::run_write_fault_hook(WriteStep::Flushed, temp); !st) return abandon(std::move(st.error()));
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) return abandon(os_error(errno));
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return abandon(os_error(errno));
    // Makes the rename itself durable; a failure only weakens that.
    (void)::fsync(folder);
    return {};
}

void keep_owner_only(const std::filesystem::path& file) {
    // Never through a link, and only the user's own regular files (with no
    // other name) and folders.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (judge_file(st) == FileRefusal::none || (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())) &&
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

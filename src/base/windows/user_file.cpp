// Windows: the entry is looked at with a handle that may do nothing but read
// its attributes (opening that never waits), a reparse point (a symbolic link
// or junction) is followed only to a disk file owned by the user, and the
// handle that reads or appends is checked again: a disk file
// (GetFileType), no folder, not too large.
#include "base/user_file.hpp"

#include "base/atomic_file.hpp"
#include "base/windows/file_rules.hpp"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

namespace parlo::base {
namespace {

// Inspects the user's files, reads them whole and opens them for appending, all through Win32
// handles. Reading and appending both start with inspect_user_file, then open the name a second
// time with the access they need. The name may stand for something else by then, so judge_handle
// rules on the new handle too before a byte is read or the handle is given out.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
};

bool missing_error(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// Backup semantics lets CreateFileW open a folder as well, so a folder gets a handle and is judged
// not_a_file instead of failing to open. Without `follow`, the handle is on the reparse point
// itself.
HANDLE open_for_attributes(const std::filesystem::path& file, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

// The size stays 0 unless the refusal is none, as judge_handle sets it only then; callers must
// look at the refusal first.
UserFileEntry inspect_user_file(const std::filesystem::path& file) {
    UserFileEntry entry;
    Handle self{open_for_attributes(file, /*follow=*/false)};
    if (!self.ok()) {
        entry.refusal = missing_error(::GetLastError()) ? FileRefusal::missing : FileRefusal::unreadable;
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(self.h, &info)) {
        entry.refusal = FileRefusal::unreadable;
        return entry;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        entry.refusal = judge_handle(self.h, false, entry.size);
        return entry;
    }
    entry.is_link = true;
    Handle target{open_for_attributes(file, /*follow=*/true)};
    if (!target.ok()) {
        const DWORD e = ::GetLastError();
        // ERROR_CANT_RESOLVE_FILENAME is what links that lead round in a loop give, so it counts
        // as broken along with a target that is gone.
        entry.refusal = missing_error(e) || e == ERROR_CANT_RESOLVE_FILENAME ? FileRefusal::broken_link
                                                                            : FileRefusal::unreadable;
        return entry;
    }
    entry.refusal = judge_handle(target.h, true, entry.size);
    return entry;
}

UserFileText read_user_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    const UserFileEntry entry = inspect_user_file(file);
    UserFileText out = start_reading(entry, max_bytes);
    if (out.refusal != FileRefusal::none) return out;

    Handle h{::CreateFileW(file.c_str(), GENERIC_READ | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!h.ok()) {
        const DWORD e = ::GetLastError();
        out.refusal = missing_error(e) ? FileRefusal::missing : FileRefusal::unreadable;
        out.error = os_error(static_cast<int>(e));
        return out;
    }
    std::uintmax_t size = 0;
    out.refusal = judge_handle(h.h, entry.is_link, size);
    // Measured on the handle that will be read, so a file that grew or was swapped since the
    // inspection is refused before any of it is read. Growth after this point is left to
    // read_bounded.
    if (out.refusal == FileRefusal::none && size > max_bytes) out.refusal = FileRefusal::too_large;
    if (out.refusal != FileRefusal::none) return out;
    read_bounded(out, max_bytes, [&h](std::span<char> into) -> std::expected<std::size_t, int> {
        DWORD n = 0;
        // The cast loses nothing, as read_bounded passes a buffer of 65536 bytes. At the end of
        // the file ReadFile succeeds with n at 0, which is what ends the loop there.
        if (!::ReadFile(h.h, into.data(), static_cast<DWORD>(into.size()), &n, nullptr))
            return std::unexpected(static_cast<int>(::GetLastError()));
        return n;
    });
    return out;
}

// The handle is opened with FILE_APPEND_DATA but not FILE_WRITE_DATA, so writes through it go to
// the end of the file and cannot overwrite what is there.
AppendOpen open_user_file_for_append(const std::filesystem::path& file) {
    AppendOpen out;
    const UserFileEntry entry = inspect_user_file(file);
    out.is_link = entry.is_link;
    out.refusal = entry.refusal;
    // Missing is the one refusal that does not end the call. It stays in out.refusal until the new
    // file's handle is judged.
    const bool create = entry.refusal == FileRefusal::missing;
    // Only a link that passed inspection is changed to not_a_file; one already refused keeps its
    // own reason.
    if (entry.is_link && entry.refusal == FileRefusal::none) out.refusal = FileRefusal::not_a_file;
    if (!create && out.refusal != FileRefusal::none) return out;
    // A new file is made here and nowhere else (CREATE_NEW never follows a
    // link that leads nowhere into creating its target).
    Handle h{::CreateFileW(file.c_str(), FILE_APPEND_DATA | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr)};
    // Also reached when the entry changed since the inspection: CREATE_NEW fails if the name now
    // exists, OPEN_EXISTING if it is gone.
    if (!h.ok()) {
        out.refusal = FileRefusal::unreadable;
        return out;
    }
    std::uintmax_t size = 0;
    // False holds even if a link was swapped in: the open does not follow it, and judge_handle
    // refuses the reparse point itself as not_a_file.
    out.refusal = judge_handle(h.h, false, size);
    if (out.refusal != FileRefusal::none) return out;
    // From here the caller owns the handle and must close it; on the refusals above, the
    // destructor of `h` does so.
    out.handle = reinterpret_cast<UserFileHandle>(h.release());
    return out;
}

}  // namespace parlo::base

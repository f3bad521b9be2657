// Windows: a reparse point is followed once, through a handle that is
// checked (a disk file of the user's with no other name) and whose final
// path names what is replaced; the folder that holds that file is opened
// once, the temporary file is written and flushed in it, and renamed over
// the file by its own handle (SetFileInformationByHandle) into that folder,
// named by its handle's final path: no link on the way is read again. Files
// inherit the rights of the user's own roaming profile folder.
#include "base/atomic_file.hpp"

#include "base/windows/file_rules.hpp"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace parlo::base {
namespace {

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error last_error() { return os_error(static_cast<int>(::GetLastError())); }

// The final path of what `h` is open on: no link or junction left in it.
std::optional<std::wstring> final_path(HANDLE h) {
    std::vector<wchar_t> name(32768);
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= name.size()) return std::nullopt;
    return std::wstring(name.data(), n);
}

// The file that the reparse point `file` leads to, when it is one of the
// user's own (judge_handle): its final path, read from the handle that was
// checked. None when `file` is no reparse point or leads anywhere else.
std::optional<std::filesystem::path> follow_reparse_point(const std::filesystem::path& file) {
    Handle self{::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!self.ok() || !::GetFileInformationByHandle(self.h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::nullopt;
    Handle target{::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    std::uintmax_t size = 0;
    if (!target.ok() || judge_handle(target.h, /*is_link=*/true, size) != FileRefusal::none) return std::nullopt;
    const std::optional<std::wstring> name = final_path(target.h);
    if (!name) return std::nullopt;
    return std::filesystem::path(*name);
}

// Opens `dir` once as a folder handle; fails unless it is a folder.
Status open_folder(const std::filesystem::path& dir, Handle& folder) {
    folder.h = ::CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE, share_all,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!folder.ok()) return fail(last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.h, &info)) return fail(last_error());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(os_error(ERROR_DIRECTORY));
    return {};
}

// Renames the open file `h` to `name` in the folder open as `folder`,
// replacing what is there. The folder is named by its handle's final path
// (the system's rename by handle takes no folder handle with a plain name).
bool rename_into(HANDLE h, HANDLE folder, const std::wstring& file_name) {
    const std::optional<std::wstring> dir = final_path(folder);
    if (!dir) return false;
    const std::wstring name = (std::filesystem::path(*dir) / file_name).wstring();
    std::vector<std::byte> buf(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    info->FileName[name.size()] = L'\0';
    return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) != FALSE;
}

}  // namespace

Status check_private_folder(const std::filesystem::path& dir) {
    // The roaming profile folder is the user's own; only that it is a folder is checked.
    Handle folder;
    return open_folder(dir, folder);
}

Status replace_file_atomically(const std::filesystem::path& link_or_file, std::string_view bytes, FileAccess) {
    const std::filesystem::path file = follow_reparse_point(link_or_file).value_or(link_or_file);
    Handle folder;
    if (Status st = open_folder(file.parent_path(), folder); !st) return st;

    std::filesystem::path temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // A fresh name each try: one left by a crashed writer is never reused.
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = detail::temp_path_for(file);
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (error != 0 && error != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return fail(os_error(static_cast<int>(error)));

    auto abandon = [&](Error e) -> Status {
        FILE_DISPOSITION_INFO remove{TRUE};
        (void)::SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
        ::CloseHandle(h);
        return fail(std::move(e));
    };
    Status st = detail::run_write_fault_hook(WriteStep::TempOpened, temp);
    if (!st) return abandon(std::move(st.error()));
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return abandon(last_error());
        bytes.remove_prefix(written);
    }
    if (st = detail::run_write_fault_hook(WriteStep::BytesWritten, temp); !st) return abandon(std::move(st.error()));
    if (!::FlushFileBuffers(h)) return abandon(last_error());
    if (st = detail::run_write_fault_hook(WriteStep::Flushed, temp); !st) return abandon(std::move(st.error()));
    if (!rename_into(h, folder.h, file.filename().wstring())) return abandon(last_error());
    ::CloseHandle(h);
    return {};
}

void keep_owner_only(const std::filesystem::path&) {}

Status create_folders(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(os_error(ec.value()));
    return {};
}

}  // namespace parlo::base

// Windows: replacement through CreateFileW/FlushFileBuffers, then
// ReplaceFileW over an existing file (it keeps that file's attributes and
// access rights) or MoveFileExW for a new one. Files inherit the rights of the
// user's own roaming profile folder.
#include "base/atomic_file.hpp"

#include <windows.h>

namespace parlo::base {
namespace {

// ReplaceFileW keeps the old file's attributes, rights and creation time; a
// file that is not there yet (or vanished meanwhile) is simply moved in.
bool move_into_place(const std::filesystem::path& temp, const std::filesystem::path& file) {
    if (::ReplaceFileW(file.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
        ::SetLastError(error);
        return false;
    }
    return ::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& link_or_file, std::string_view bytes, FileAccess) {
    const std::filesystem::path file = replacement_target(link_or_file);
    std::filesystem::path temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // A fresh name each try: one left by a crashed writer is never reused.
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = detail::temp_path_for(file);
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (error != 0 && error != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return fail(os_error(static_cast<int>(error)));

    auto abandon = [&](Error e) -> Status {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        ::DeleteFileW(temp.c_str());
        return fail(std::move(e));
    };
    Status st = detail::run_write_fault_hook(WriteStep::TempOpened, temp);
    if (!st) return abandon(std::move(st.error()));
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr))
            return abandon(os_error(static_cast<int>(::GetLastError())));
        bytes.remove_prefix(written);
    }
    if (st = detail::run_write_fault_hook(WriteStep::BytesWritten, temp); !st) return abandon(std::move(st.error()));
    if (!::FlushFileBuffers(h)) return abandon(os_error(static_cast<int>(::GetLastError())));
    if (st = detail::run_write_fault_hook(WriteStep::Flushed, temp); !st) return abandon(std::move(st.error()));
    ::CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (!move_into_place(temp, file)) return abandon(os_error(static_cast<int>(::GetLastError())));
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

// Windows: replacement through CreateFileW/FlushFileBuffers/MoveFileExW.
// Files inherit the rights of the user's own roaming profile folder.
#include "base/atomic_file.hpp"

#include <windows.h>

namespace parlo {

Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes, FileAccess) {
    std::filesystem::path temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // A fresh name each try: one left by a crashed writer is never reused.
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = detail::temp_path_for(file);
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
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
    if (!::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return abandon(os_error(static_cast<int>(::GetLastError())));
    return {};
}

Status create_folders(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(os_error(ec.value()));
    return {};
}

}  // namespace parlo

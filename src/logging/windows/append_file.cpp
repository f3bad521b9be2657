// Windows: a handle opened with FILE_APPEND_DATA; others may read, write and
// delete the file while the program runs.
#include "logging/append_file.hpp"

#include <windows.h>

namespace parlo::logging {

FileHandle open_for_append(const std::filesystem::path& file) {
    HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<FileHandle>(h);
}

bool append_bytes(FileHandle file, const char* data, std::size_t size) noexcept {
    HANDLE h = reinterpret_cast<HANDLE>(file);
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

void close_file(FileHandle file) {
    if (file != no_file) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace parlo::logging

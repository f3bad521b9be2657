// Windows: a handle opened with FILE_APPEND_DATA; others may read, write and
// delete the file while the program runs.
#include "logging/append_file.hpp"

#include <windows.h>

namespace parlo::logging {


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

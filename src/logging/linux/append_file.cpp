// Linux: an O_APPEND descriptor; each write lands at the end of the file as one piece.
#include "logging/append_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlo::logging {


bool append_bytes(FileHandle file, const char* data, std::size_t size) noexcept {
    const int fd = static_cast<int>(file);
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void close_file(FileHandle file) {
    if (file != no_file) ::close(static_cast<int>(file));
}

}  // namespace parlo::logging

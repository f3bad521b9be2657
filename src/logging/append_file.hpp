#pragma once
// Per OS: a file opened for appending (base/user_file.hpp opens it) and written
// with single operating-system calls, usable from a fatal-signal handler.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace parlo::logging {

using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Appends all `size` bytes, retrying short writes; false on an error.
// Async-signal-safe.
bool append_bytes(FileHandle file, const char* data, std::size_t size) noexcept;

void close_file(FileHandle file);

}  // namespace parlo::logging

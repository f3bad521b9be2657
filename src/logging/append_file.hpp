#pragma once
// Per OS: a file opened for appending and written with single operating-system
// calls, usable from a fatal-signal handler.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace parlo::logging {

using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Opens `file` for appending, creating it when missing; the file is (made)
// readable by its owner only, though other programs of the user may read it.
// no_file on failure.
FileHandle open_for_append(const std::filesystem::path& file);

// Appends all `size` bytes, retrying short writes; false on an error.
// Async-signal-safe.
bool append_bytes(FileHandle file, const char* data, std::size_t size) noexcept;

void close_file(FileHandle file);

}  // namespace parlo::logging

#pragma once
// The program's own files as found in the configuration folder, opened so
// that nothing found there can hold up the program or lead it outside the
// folder. An entry counts as one of the user's files when it is a regular
// file of the user's, or a symbolic link that leads to one (dotfile
// managers make those). Anything else — a link that leads nowhere, to a
// folder or to another user's file, a named pipe, a device, a folder, a file
// of another user, a file with more than one name (a hard link: its other
// names lie anywhere), a file in a folder that every user may write to — is
// refused without being opened in a way that could block, and is never
// written to, moved or changed through. The checks are made again on the
// open handle, so a file swapped meanwhile is refused too.
#include "base/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace parlo::base {

// Why an entry cannot be used as one of the program's files.
enum class FileRefusal {
    none,
    missing,      // nothing of that name
    not_a_file,   // a folder, named pipe, device or socket, or a link to one
    not_yours,    // another user's file, or a link to one
    broken_link,  // a link that leads nowhere (or round in a loop)
    too_large,    // larger than the file may be
    unreadable,   // the operating system refused to open or read it
    hard_linked,  // a file with other names besides this one, or a link to one
    open_folder,  // it lies in a folder that other users may write to
};

// What was found under a name, without opening it.
struct UserFileEntry {
    FileRefusal refusal = FileRefusal::none;
    bool is_link = false;
    std::uintmax_t size = 0;
};
UserFileEntry inspect_user_file(const std::filesystem::path& file);

// The whole text of `file` when it is one of the user's files of at most
// `max_bytes`; otherwise `refusal` says why not (the text is then empty) and
// `error` holds the operating system's reason for `unreadable`.
struct UserFileText {
    FileRefusal refusal = FileRefusal::none;
    bool is_link = false;
    std::string text;
    Error error;
};
UserFileText read_user_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// Where reading a file begins, from what was found under its name: its
// refusal, or too_large when it is already larger than `max_bytes`.
UserFileText start_reading(const UserFileEntry& entry, std::uintmax_t max_bytes);
// One read of an open file into `into`: the bytes read (0 at its end), or
// the operating system's error number.
using ReadSome = std::function<std::expected<std::size_t, int>(std::span<char> into)>;
// Fills `out.text` from `read_some` until the end, refusing the file as
// too large as soon as it holds more than `max_bytes` (a file that grew
// since it was measured is refused too) and as unreadable on a failed read.
void read_bounded(UserFileText& out, std::uintmax_t max_bytes, const ReadSome& read_some);

// A few plain words for the log: "it is not a regular file", "it belongs to
// another user", "it is larger than 1048576 bytes" ... `is_link` says it
// about the link's target ("it is a link to ...").
std::string refusal_text(FileRefusal refusal, bool is_link, std::uintmax_t max_bytes = 0);

// The handle of a file opened for appending (a file descriptor on Linux, a
// HANDLE on Windows); no_user_file when it could not or may not be opened.
using UserFileHandle = std::intptr_t;
inline constexpr UserFileHandle no_user_file = -1;

// Opens `file` for appending when it is a regular file of the user's (made
// owner-only), creating it (owner-only) when nothing has that name. Nothing is
// appended through a link: a file whose text is never checked must not grow
// somewhere else. `refusal` says why not otherwise.
struct AppendOpen {
    UserFileHandle handle = no_user_file;
    FileRefusal refusal = FileRefusal::none;
    bool is_link = false;
};
AppendOpen open_user_file_for_append(const std::filesystem::path& file);

}  // namespace parlo::base

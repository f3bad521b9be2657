#pragma once
// Whole-file reads and crash-safe whole-file replacement. Every file of the
// program is rewritten whole; a replacement writes a temporary file in the same
// folder, flushes it to the disk and renames it over the old file, so a crash
// or a failed write leaves either the old file or the new one, never a mix.
#include "base/error.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace parlo::base {

enum class FileAccess {
    Shared,     // the platform's usual rights (on Linux 0666 less the umask)
    OwnerOnly,  // readable and writable by the owner only (0600): secrets
};

// Replaces `file` with `bytes`. The folder must exist and be private (see
// check_private_folder). The error's text is the operating system's
// ("Permission denied (os error 13)"). When `file` is a symbolic link to a
// regular file of the user's with no other name, in a private folder, that
// file is replaced and the link stays; any other link is itself replaced, its
// target untouched. The links are read once and each folder is opened once:
// what was checked is what is written, whatever another process swaps meanwhile.
Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                               FileAccess access = FileAccess::Shared);

// Whether `dir` (its links followed) may hold the user's files: a folder of
// the user's (or of the system) that no other user may write to. Fails with
// a few plain words naming the folder.
Status check_private_folder(const std::filesystem::path& dir);

// Creates `dir` with every missing parent; folders created here are owner-only.
// An existing folder is success and keeps its rights.
Status create_folders(const std::filesystem::path& dir);

// The whole content of `file`.
Result<std::string> read_whole_file(const std::filesystem::path& file);

// The file that `file` finally names: symbolic links are followed (a relative
// target against its link's folder), even when the last one leads nowhere yet.
// `file` itself when it is no link, or when the links go round in a loop.
std::filesystem::path resolve_links(const std::filesystem::path& file);

// Takes every right of others and the group away from an existing regular
// file or folder of the user's (0644 becomes 0600); the owner's rights stay. Links,
// files with more than one name, other users' files, missing files and
// failures are left alone. Files in the user's own profile folder already are
// on Windows.
void keep_owner_only(const std::filesystem::path& file);

// An operating-system error code as an error value: its text and number.
Error os_error(int code);

// Test seam: the steps of a replacement. The hook runs after each one; an error
// it returns stops the replacement there as a failed write would (the
// temporary file is removed, the old file stays). Empty = no hook.
enum class WriteStep { TempOpened, BytesWritten, Flushed };
using WriteFaultHook = std::function<Status(WriteStep, const std::filesystem::path& temp_file)>;
void set_write_fault_hook(WriteFaultHook hook);

namespace detail {
Status run_write_fault_hook(WriteStep step, const std::filesystem::path& temp_file);
// A fresh temporary name next to `file`: ".<name>.<random>.tmp".
std::filesystem::path temp_path_for(const std::filesystem::path& file);
}  // namespace detail

}  // namespace parlo::base

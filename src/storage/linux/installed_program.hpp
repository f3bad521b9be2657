#pragma once
// Whether the running program is an installed copy rather than one run from
// a build or source folder: only an installed copy starts at login unasked.
#include <filesystem>
#include <span>

namespace parlo::storage {

// True when `program` (the executable's real path) lies directly in one of
// `install_folders` (the package's, the build's install prefix, the user's
// own ~/.local/bin).
bool installed_in(const std::filesystem::path& program, std::span<const std::filesystem::path> install_folders);

}  // namespace parlo::storage

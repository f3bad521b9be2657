#pragma once
// The per-user configuration folder that holds every file of the program:
// settings.json, token.json, join-history.json, overlay-window.json and the log.
#include "base/error.hpp"

#include <filesystem>

namespace parlo::base {

// Names the configuration folder (and keys the single-instance lock).
inline constexpr const char* app_identifier = "com.tamber.parlo";

// The configuration folder, or why it could not be determined. Everything that
// reads or writes the program's files takes one, so tests can point them at a
// temporary folder; a plain path converts to it.
using ConfigDir = Result<std::filesystem::path>;

// The platform's per-user configuration root joined with the identifier,
// created with its missing parents (owner-only folders); a failed creation is
// ignored. Fails with "app config dir" over the platform's reason.
ConfigDir resolve_config_dir();

// The files of the configuration folder, which all hold the user's data.
inline constexpr const char* user_files[] = {"settings.json",       "token.json",        "join-history.json",
                                             "overlay-window.json", "view-options.json", "parlo.log",
                                             "parlo.log.old"};

// Takes the rights of others away from each of user_files that exists (files
// left readable by an older version or another program). Only the user's own
// regular files in the folder: links and what they lead to are left alone,
// and so is everything in a folder that other users may write to.
void keep_user_files_private(const ConfigDir& dir);

// Per OS: the per-user configuration root ($XDG_CONFIG_HOME or ~/.config on
// Linux, the roaming application-data folder on Windows).
Result<std::filesystem::path> platform_config_root();

}  // namespace parlo::base

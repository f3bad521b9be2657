/*
 * Finds and creates the configuration folder, and narrows the rights of the files in it; a failed
 * lookup travels on as the error inside ConfigDir.
 */
#include "base/config_dir.hpp"

#include "base/atomic_file.hpp"

namespace parlo::base {

ConfigDir resolve_config_dir() {
    auto root = platform_config_root();
    if (!root) return fail(std::move(root.error()).context("app config dir"));
    std::filesystem::path dir = *root / app_identifier;
    (void)create_folders(dir);
    return dir;
}

void keep_user_files_private(const ConfigDir& dir) {
    if (!dir) return;
    for (const char* name : user_files) keep_owner_only(*dir / name);
}

}  // namespace parlo::base

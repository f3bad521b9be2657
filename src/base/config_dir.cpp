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
    // A folder that others may write to is not the user's alone: nothing in it is touched.
    if (!dir || !check_private_folder(*dir)) return;
    for (const char* name : user_files) keep_owner_only(*dir / name);
}

}  // namespace parlo::base

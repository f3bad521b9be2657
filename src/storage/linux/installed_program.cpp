#include "storage/linux/installed_program.hpp"

#include <system_error>

namespace parlo::storage {

bool installed_in(const std::filesystem::path& program, std::span<const std::filesystem::path> install_folders) {
    const std::filesystem::path folder = program.lexically_normal().parent_path();
    for (const std::filesystem::path& install : install_folders) {
        if (!install.is_absolute()) continue;
        // A folder reached through a link counts as the folder it leads to.
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::weakly_canonical(install, ec);
        if (folder == install.lexically_normal() || (!ec && folder == real)) return true;
    }
    return false;
}

}  // namespace parlo::storage

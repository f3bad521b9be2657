/*
 * Keeps the start-at-login option as one autostart file whose presence is the whole state: setting
 * the option writes or deletes it, and the registered check asks whether it exists. Both get its
 * path from autostart_file, so they look at the same place. The entry names the executable that
 * /proc/self/exe points to at the moment of writing, and the default is decided from that same
 * link.
 */
#include "storage/start_at_login.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"
#include "build_config.hpp"
#include "storage/linux/desktop_entry.hpp"
#include "storage/linux/installed_program.hpp"

namespace parlo::storage {
namespace {
namespace fs = std::filesystem;

// The entry lives in the same configuration root as the program's own folder.
base::Result<fs::path> autostart_file() {
    auto root = base::platform_config_root();
    if (!root) return base::fail(std::move(root.error()).context("no home folder to hold the autostart entry"));
    fs::path file = *root / "autostart" / base::app_identifier;
    // Appended to the name as it stands: replace_extension would cut an identifier at its last
    // dot.
    file += ".desktop";
    return file;
}

}  // namespace

base::Status set_start_at_login(bool enabled) {
    const auto file = autostart_file();
    if (!file) return fail(file.error());
    std::error_code ec;
    if (!enabled) {
        // For a file that is not there, remove returns false and leaves ec clear, so switching off
        // twice succeeds.
        fs::remove(*file, ec);
        if (ec) return base::fail("could not remove " + file->string() + ": " + ec.message());
        return {};
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return base::fail("could not find the program's own executable: " + ec.message());
    auto text = autostart_entry(exe.string());
    if (!text) return base::fail(std::move(text.error()).context("could not write " + file->string()));
    if (base::Status made = base::create_folders(file->parent_path()); !made)
        return base::fail("could not create " + file->parent_path().string() + ": " + made.error().plain());
    if (base::Status written = base::replace_file_atomically(*file, *text); !written)
        return base::fail("could not write " + file->string() + ": " + written.error().plain());
    return {};
}

const char* start_at_login_label() { return "Launch at login"; }

bool start_at_login_registered() {
    const auto file = autostart_file();
    std::error_code ec;
    return file && fs::exists(*file, ec);
}

bool start_at_login_by_default() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    std::vector<fs::path> folders{"/usr/bin", build::install_bindir};
    // An unset, empty or relative HOME adds no folder, which leaves the two system ones to
    // compare.
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute())
        folders.push_back(fs::path(home) / ".local" / "bin");
    return installed_in(exe, folders);
}

}  // namespace parlo::storage

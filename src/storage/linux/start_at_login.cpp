#include "storage/start_at_login.hpp"
#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"

#include <filesystem>
#include <system_error>

namespace parlo::storage {
namespace {
namespace fs = std::filesystem;

// The entry lives in the same configuration root as the program's own folder.
base::Result<fs::path> autostart_file() {
    auto root = base::platform_config_root();
    if (!root) return base::fail(std::move(root.error()).context("no home folder to hold the autostart entry"));
    fs::path file = *root / "autostart" / base::app_identifier;
    file += ".desktop";
    return file;
}

// Quotes one argument of an Exec line: inside double quotes, backslash,
// double quote, backtick and dollar are escaped; % is doubled.
std::string exec_quoted(const std::string& arg) {
    std::string out = "\"";
    // Two layers of escaping: the quoting rule of Exec, then the backslash
    // escapes of every desktop-file string value.
    for (char c : arg) {
        if (c == '\\') out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$') out += std::string("\\\\") + c;
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out + "\"";
}

}  // namespace

base::Status set_start_at_login(bool enabled) {
    const auto file = autostart_file();
    if (!file) return fail(file.error());
    std::error_code ec;
    if (!enabled) {
        fs::remove(*file, ec);
        if (ec) return base::fail("could not remove " + file->string() + ": " + ec.message());
        return {};
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return base::fail("could not find the program's own executable: " + ec.message());
    if (base::Status made = base::create_folders(file->parent_path()); !made)
        return base::fail("could not create " + file->parent_path().string() + ": " + made.error().plain());
    const std::string text = "[Desktop Entry]\nType=Application\nName=Parlo\nComment=Discord voice overlay\n"
                             "Exec=" + exec_quoted(exe.string()) + " " + autostart_argument +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    if (base::Status written = base::replace_file_atomically(*file, text); !written)
        return base::fail("could not write " + file->string() + ": " + written.error().plain());
    return {};
}

const char* start_at_login_label() { return "Launch at login"; }

bool start_at_login_registered() {
    const auto file = autostart_file();
    std::error_code ec;
    return file && fs::exists(*file, ec);
}

}  // namespace parlo::storage

#include "storage/start_at_login.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>


namespace parlo::lib {
namespace {
namespace fs = std::filesystem;

Result<fs::path> autostart_file() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".config";
    } else {
        return fail("no home folder to hold the autostart entry");
    }
    return base / "autostart" / "com.tamber.parlo.desktop";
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

Status set_start_at_login(bool enabled) {
    const auto file = autostart_file();
    if (!file) return fail(file.error());
    std::error_code ec;
    if (!enabled) {
        fs::remove(*file, ec);
        if (ec) return fail("could not remove " + file->string() + ": " + ec.message());
        return {};
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("could not find the program's own executable: " + ec.message());
    fs::create_directories(file->parent_path(), ec);
    if (ec) return fail("could not create " + file->parent_path().string() + ": " + ec.message());
    const std::string text = "[Desktop Entry]\nType=Application\nName=Parlo\nComment=Discord voice overlay\n"
                             "Exec=" + exec_quoted(exe.string()) + " " + autostart_argument +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    const fs::path temp = file->string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return fail("could not write " + temp.string());
    }
    fs::rename(temp, *file, ec);
    if (ec) return fail("could not write " + file->string() + ": " + ec.message());
    return {};
}

const char* start_at_login_label() { return "Launch at login"; }

bool start_at_login_registered() {
    const auto file = autostart_file();
    std::error_code ec;
    return file && fs::exists(*file, ec);
}

}  // namespace parlo::lib

#include "storage/linux/desktop_entry.hpp"

#include "base/utf8.hpp"
#include "storage/start_at_login.hpp"

namespace parlo::storage {
namespace {

bool control_character(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

base::Result<std::string> autostart_exec(std::string_view program) {
    if (!base::is_valid_utf8(program))
        return base::fail("the program's path is not UTF-8 text, which a desktop entry cannot hold");
    std::string out = "\"";
    for (const char c : program) {
        if (control_character(static_cast<unsigned char>(c)))
            return base::fail("the program's path holds a line break or another control character, "
                              "which a desktop entry cannot hold");
        // Inside double quotes, Exec escapes backslash, double quote, backtick
        // and dollar with a backslash, and % is doubled; every backslash is
        // then doubled again as the value is a string.
        if (c == '\\') out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$') out += std::string("\\\\") + c;
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out + "\" " + autostart_argument;
}

base::Result<std::string> autostart_entry(std::string_view program) {
    auto exec = autostart_exec(program);
    if (!exec) return base::fail(std::move(exec.error()));
    return "[Desktop Entry]\nType=Application\nName=Parlo\nComment=Discord voice overlay\nExec=" + *exec +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace parlo::storage

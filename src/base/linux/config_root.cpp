// Linux: $XDG_CONFIG_HOME when it names an absolute folder, else ~/.config.
#include "base/config_dir.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace parlo::base {
namespace {

std::string home_from_password_database() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit; the fallback size is used then.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found left null. The entry's strings lie in
    // buf, so the folder is copied into the returned string.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

Result<std::filesystem::path> platform_config_root() {
    // An empty or relative value is passed over, here and for HOME, and the next source is tried.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') home = h;
    if (home.empty()) home = home_from_password_database();
    if (home.empty() || home[0] != '/') return fail("no home folder found for the current user");
    return std::filesystem::path(home) / ".config";
}

}  // namespace parlo::base

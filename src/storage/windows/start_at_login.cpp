/*
 * Keeps the start-at-login option as one named value under the current user's Run key, holding the
 * command line Windows runs at login. Setting the option writes or deletes that value, and the
 * registered check asks whether it is there, without comparing its command with this executable.
 * Each function opens the key with just the access it needs and closes it before returning.
 */
#include "storage/start_at_login.hpp"

#include <windows.h>

#include <string>

namespace parlo::storage {
namespace {

constexpr wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t value_name[] = L"Parlo";

// System messages end in a line break, which is stripped so the text can finish an error sentence.
// The zeroed buffer gives an empty string when no message is found.
std::string system_text(LSTATUS code) {
    char buffer[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   buffer, sizeof(buffer), nullptr);
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

base::Status set_start_at_login(bool enabled) {
    HKEY key;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return base::fail("could not open the start-up list: " + system_text(rc));
    if (enabled) {
        wchar_t exe[MAX_PATH * 4];
        const DWORD len = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
        // A path too long for the buffer is cut and reported as the full buffer size, so a length
        // equal to it counts as failure too.
        if (len == 0 || len >= std::size(exe)) {
            RegCloseKey(key);
            return base::fail("could not find the program's own executable");
        }
        // The quotes keep a path with spaces together as one argument.
        const std::wstring command = L"\"" + std::wstring(exe, len) + L"\" --autostart";
        // The size is in bytes and includes the terminating null: 30 characters give 62 bytes.
        rc = RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        rc = RegDeleteValueW(key, value_name);
        // A value that is already gone is the state asked for.
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return base::fail("could not change the start-up list: " + system_text(rc));
    return {};
}

const char* start_at_login_label() { return "Launch at Windows startup"; }

bool start_at_login_registered() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    const bool present = RegQueryValueExW(key, value_name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

// An installer or an unpacked folder alike: the Run key names whatever
// executable this is.
bool start_at_login_by_default() { return true; }

}  // namespace parlo::storage

/*
 * Hands an address to the Windows shell, which picks the registered program.
 */
#include "ui/system_opener.hpp"

#include <windows.h>
#include <shellapi.h>

#include <QString>

namespace parlo::ui {

base::Status open_with_system_handler(const std::string& address) {
    const std::wstring wide = QString::fromStdString(address).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success; 32 itself is still an error.
    if (result <= 32) return base::fail("no program could open " + address);
    return {};
}

}  // namespace parlo::ui

/*
 * Runs the conversion twice, first to count the UTF-16 units, then to fill a string of that size.
 */
#include "base/windows/wide_text.hpp"

#include <windows.h>

namespace parlo::base {

std::wstring widen(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

}  // namespace parlo::base

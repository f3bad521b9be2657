#pragma once
// UTF-8 text as the UTF-16 text the Windows API takes.
#include <string>
#include <string_view>

namespace parlo::base {

// `text` in UTF-16; empty for empty text.
std::wstring widen(std::string_view text);

}  // namespace parlo::base

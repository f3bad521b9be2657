#pragma once
// UTF-8 text checks shared by the file readers and the credential tests.
#include <string_view>

namespace parlo {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without leading and trailing Unicode white space (the White_Space
// property: tab to carriage return, blank, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that are not
// valid UTF-8 are kept as they are.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace parlo

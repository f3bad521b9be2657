#pragma once
// UTF-8: checking, decoding and encoding code points, and trimming white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace parlo {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Decodes the code point starting at byte `i` of `text` into `out`; returns
// its length in bytes, or 0 when the bytes there are not a well-formed
// sequence (`out` is then left alone).
std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& out);

// Appends `cp` (at most U+10FFFF, not a surrogate) to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// `text` without leading and trailing Unicode white space (the White_Space
// property: tab to carriage return, blank, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that are not
// valid UTF-8 are kept as they are.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace parlo

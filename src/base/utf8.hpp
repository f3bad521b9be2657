#pragma once
// UTF-8: checking, decoding and encoding code points, and trimming white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace parlo::base {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Decodes the code point starting at byte `i` of `text` into `out`; returns
// its length in bytes, or 0 when the bytes there are not a well-formed
// sequence (`out` is then left alone).
std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& out);

// Appends `cp` (at most U+10FFFF, not a surrogate) to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// `text` with every character that could break or disguise a line of the log
// or an error text written out: C0 and C1 control characters and DEL ("\n",
// "\r", "\t", "\x1b", "\u0085"), the line and paragraph separators and the
// bidirectional embeddings, overrides and isolates ("\u202e"), and each byte
// that is not valid UTF-8 ("\xff"). Everything else is kept as it is, so the
// result is valid UTF-8 of one line.
std::string escape_controls(std::string_view text);

// `text` without leading and trailing Unicode white space (the White_Space
// property: tab to carriage return, blank, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that are not
// valid UTF-8 are kept as they are.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace parlo::base

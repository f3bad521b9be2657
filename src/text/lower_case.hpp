#pragma once
// Full Unicode lower-casing of UTF-8 text, as the member list is sorted by it:
// one code point may become several ("İ" gives "i" and a combining dot), and
// a capital sigma at the end of a word becomes the final "ς".
#include <string>
#include <string_view>

namespace parlo::text {

// `text` lower-cased; bytes that are not valid UTF-8 are copied unchanged.
std::string lower_case(std::string_view text);

}  // namespace parlo::text

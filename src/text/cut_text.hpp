#pragma once
// Cutting text from outside to a bound without breaking a character apart.
#include <cstddef>
#include <string_view>

namespace parlo::text {

// `text` itself when it has at most `max_code_points` code points. Otherwise
// its longest beginning of at most that many that ends where a character as
// a reader sees it ends: never before a combining mark, a zero-width joiner,
// a skin-tone modifier or a tag character, nor right after a zero-width
// joiner. When the first character alone is longer than the bound, the cut
// falls between two of its code points. A byte that is not valid UTF-8
// counts as one code point.
std::string_view cut_text(std::string_view text, std::size_t max_code_points);

}  // namespace parlo::text

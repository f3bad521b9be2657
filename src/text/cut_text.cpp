/*
 * Walks the text one code point at a time, remembering where the current character began, so that
 * the cut can step back there. The returned view shares the caller's bytes and must not outlive
 * them.
 */
#include "text/cut_text.hpp"

#include <algorithm>
#include <cstdint>

#include "base/utf8.hpp"
#include "text/grapheme_tables.hpp"

namespace parlo::text {
namespace {

constexpr char32_t zero_width_joiner = 0x200D;

bool is_extending(char32_t cp) {
    using unicode_tables::extending_ranges;
    const auto* end = extending_ranges + unicode_tables::extending_range_count;
    // Ranges are sorted and disjoint, so only the one just before the first range starting after
    // cp can hold it.
    const auto* it = std::upper_bound(extending_ranges, end, static_cast<std::uint32_t>(cp),
                                      [](std::uint32_t v, const unicode_tables::Range& r) { return v < r.first; });
    return it != extending_ranges && (it - 1)->last >= cp;
}

}  // namespace

std::string_view cut_text(std::string_view text, std::size_t max_code_points) {
    std::size_t count = 0;
    std::size_t character_start = 0;  // where the character being read began
    char32_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0xFFFD;
        std::size_t length = base::decode_utf8_at(text, i, cp);
        if (length == 0) length = 1;  // a stray byte stands alone
        const bool begins_character = i == 0 || (!is_extending(cp) && previous != zero_width_joiner);
        if (begins_character) character_start = i;
        // Tested before counting, so text of exactly the bound comes back whole. With a bound of
        // 2, "a", "e", U+0301 stops at the accent and steps back to "a".
        if (count == max_code_points) return text.substr(0, begins_character || character_start == 0 ? i : character_start);
        ++count;
        previous = cp;
        i += length;
    }
    return text;
}

}  // namespace parlo::text

/*
 * Lower-cases pure ASCII text byte by byte and decodes anything else into units, which it maps one
 * at a time through sorted tables. Capital sigma depends on its neighbours, so the text is decoded
 * whole first: the units can then be walked in both directions. Stray bytes are units too and pass
 * through unchanged.
 */
#include "text/lower_case.hpp"
#include "text/lower_case_tables.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parlo::text {

namespace {
using namespace unicode_tables;

constexpr std::uint32_t invalid = 0xFFFFFFFF;
constexpr std::uint32_t capital_sigma = 0x3A3;

// The ranges must be sorted and disjoint: only the last one starting at or before `cp` can hold
// it. With 10-20 and 30-40, 25 lands on 10-20 and fails because 20 is below it.
bool in_ranges(const Range* ranges, std::size_t count, std::uint32_t cp) {
    const Range* end = ranges + count;
    const Range* it = std::upper_bound(ranges, end, cp, [](std::uint32_t v, const Range& r) { return v < r.first; });
    return it != ranges && (it - 1)->last >= cp;
}

bool is_cased(std::uint32_t cp) { return in_ranges(cased_ranges, cased_range_count, cp); }
bool is_case_ignorable(std::uint32_t cp) { return in_ranges(case_ignorable_ranges, case_ignorable_range_count, cp); }

// One decoded unit: a code point, or a stray byte (code = invalid).
struct Unit {
    std::uint32_t code;
    std::size_t offset;
    std::size_t length;
};

std::vector<Unit> decode(std::string_view s) {
    std::vector<Unit> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t len = base::decode_utf8_at(s, i, cp);
        // A stray byte becomes a unit of length 1, so the loop still moves on.
        if (len == 0) out.push_back({invalid, i, 1});
        else out.push_back({static_cast<std::uint32_t>(cp), i, len});
        i += len == 0 ? 1 : len;
    }
    return out;
}

// Skipping case-ignorable code points, the next one is cased.
template <class It>
bool ignorable_then_cased(It it, It end) {
    for (; it != end; ++it) {
        if (it->code == invalid) return false;
        // Ignorable is tested first, so a code point in both tables is skipped, not taken as a
        // letter.
        if (!is_case_ignorable(it->code)) return is_cased(it->code);
    }
    return false;
}

}  // namespace

std::string lower_case(std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string out;
    out.reserve(text.size());
    if (ascii) {
        for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return out;
    }
    auto units = decode(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (u.code == invalid) {
            out += text[u.offset];
            continue;
        }
        if (u.code < 0x80) {
            out += (u.code >= 'A' && u.code <= 'Z') ? static_cast<char>(u.code + 32) : static_cast<char>(u.code);
            continue;
        }
        if (u.code == capital_sigma) {
            // The reverse walk starts at unit i - 1: of 4 units with i = 3, rbegin() + 1 is unit
            // 2. In "ΟΔΟΣ" a letter stands before the sigma and none after, giving the final form;
            // a lone sigma gets the ordinary one.
            bool word_final = ignorable_then_cased(units.rbegin() + static_cast<std::ptrdiff_t>(units.size() - i),
                                                   units.rend()) &&
                              !ignorable_then_cased(units.begin() + static_cast<std::ptrdiff_t>(i + 1), units.end());
            base::append_utf8(out, word_final ? 0x3C2 : 0x3C3);
            continue;
        }
        const LowerMapping* end = lower_mappings + lower_mapping_count;
        const LowerMapping* m = std::lower_bound(lower_mappings, end, u.code,
                                                 [](const LowerMapping& lm, std::uint32_t v) { return lm.code < v; });
        if (m != end && m->code == u.code) {
            // Zeros are padding; appending them would put NUL characters in the text.
            for (std::uint32_t lc : m->lower)
                if (lc != 0) base::append_utf8(out, lc);
        } else {
            out.append(text.substr(u.offset, u.length));
        }
    }
    return out;
}

}  // namespace parlo::text

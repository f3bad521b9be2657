#include "text/lower_case.hpp"
#include "text/lower_case_tables.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parlo::discord {

namespace {
using namespace unicode_tables;

constexpr std::uint32_t invalid = 0xFFFFFFFF;
constexpr std::uint32_t capital_sigma = 0x3A3;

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
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        std::uint32_t cp = invalid;
        if (len == 1) {
            cp = b;
        } else if (len > 1 && i + len <= s.size()) {
            cp = b & (0xFF >> (len + 1));
            for (std::size_t k = 1; k < len; ++k) {
                auto c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0) != 0x80) {
                    cp = invalid;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
            static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp != invalid && (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) cp = invalid;
        }
        if (cp == invalid) len = 1;
        out.push_back({cp, i, len});
        i += len;
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Skipping case-ignorable code points, the next one is cased.
template <class It>
bool ignorable_then_cased(It it, It end) {
    for (; it != end; ++it) {
        if (it->code == invalid) return false;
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
            bool word_final = ignorable_then_cased(units.rbegin() + static_cast<std::ptrdiff_t>(units.size() - i),
                                                   units.rend()) &&
                              !ignorable_then_cased(units.begin() + static_cast<std::ptrdiff_t>(i + 1), units.end());
            append_utf8(out, word_final ? 0x3C2 : 0x3C3);
            continue;
        }
        const LowerMapping* end = lower_mappings + lower_mapping_count;
        const LowerMapping* m = std::lower_bound(lower_mappings, end, u.code,
                                                 [](const LowerMapping& lm, std::uint32_t v) { return lm.code < v; });
        if (m != end && m->code == u.code) {
            for (std::uint32_t lc : m->lower)
                if (lc != 0) append_utf8(out, lc);
        } else {
            out.append(text.substr(u.offset, u.length));
        }
    }
    return out;
}

}  // namespace parlo::discord

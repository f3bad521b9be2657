/*
 * Validation, trimming and escaping all walk the text by the length decode_utf8_at returns, and
 * each gives its 0 another meaning: validation fails, trimming stops there, escaping writes out
 * one byte and goes on. Encoding stands apart and is used by none of them. The trimmed result is a
 * view into the caller's text, so that text must outlive it.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace parlo::base {

// Needs i < s.size(): the first byte is read before any length check.
std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& out) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte's high bits give the length. min is the smallest code point that needs that
    // many bytes, so C0 80, which decodes to 0, is refused below as overlong.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

// cp is not checked: a surrogate would come out as three bytes that decode_utf8_at refuses.
void append_utf8(std::string& out, char32_t cp) {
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

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = decode_utf8_at(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    char32_t cp;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = decode_utf8_at(text, begin, cp);
        if (n == 0 || !is_white_space(cp)) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the first byte of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t n = decode_utf8_at(text, start, cp);
        // The length must reach exactly to end. In 41 20 80 the step back lands on the blank,
        // which decodes to 1 byte where 2 are left, so the stray 80 and the blank before it stay.
        if (n != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace {

bool needs_escape(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

void append_hex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    out += prefix;
    // Highest digit first: four digits shift by 12, 8, 4 and 0. Bits above the requested digits
    // are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = decode_utf8_at(text, i, cp);
        if (n == 0) {
            append_hex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
            // Moves one byte only, so a good character after a broken lead byte survives: E2 41
            // becomes \xe2A.
            ++i;
            continue;
        }
        if (!needs_escape(cp)) {
            out.append(text.substr(i, n));
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x80) {
            append_hex(out, "\\x", cp, 2);
        } else {
            // Four digits are enough, as the highest code point needs_escape picks is U+2069.
            append_hex(out, "\\u", cp, 4);
        }
        i += n;
    }
    return out;
}

}  // namespace parlo::base

/*
 * Checks that cut_text shortens text to a bound counted in code points, not bytes, and backs up to
 * the end of a whole visible character. One table drives one loop, and the case's name is printed
 * when a result differs.
 */
#include "text/cut_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace parlo::text {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(CutText, CutsAtTheBoundOnTheEndOfACharacter) {
    const std::string e_acute = "\xC3\xA9";             // é, two bytes
    const std::string combining = "e\xCC\x81";          // e and a combining acute
    const std::string woman_tech = "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB";  // 👩🏽‍💻, four code points
    struct Case {
        const char* name;
        std::string text;
        std::size_t bound;
        std::string expected;
    };
    // "ab" plus the four-code-point emoji makes six, over the bound of 4, so the cut falls back to
    // "ab"; "a" plus the emoji is exactly 5 and fits. The literal after \xFF is split because b
    // and c are hex digits and would join the escape.
    const Case cases[] = {
        {"short text stays", "abc", 3, "abc"},
        {"empty text", "", 3, ""},
        {"ASCII cut at the bound", "abcdef", 4, "abcd"},
        {"two-byte characters are counted once", repeat(e_acute, 5), 3, repeat(e_acute, 3)},
        {"a base is not parted from its mark", "ab" + combining, 3, "ab"},
        {"a mark that fits stays with its base", "a" + combining + "z", 3, "a" + combining},
        {"an emoji sequence is kept whole or not at all", "ab" + woman_tech, 4, "ab"},
        {"a whole emoji sequence fits", "a" + woman_tech + "z", 5, "a" + woman_tech},
        {"the first character longer than the bound is cut between code points", "e" + repeat("\xCC\x81", 9), 4,
         "e" + repeat("\xCC\x81", 3)},
        {"a stray byte counts as one", "a\xFF" "bc", 2, "a\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(cut_text(c.text, c.bound)), c.expected) << c.name;
}

}  // namespace
}  // namespace parlo::text

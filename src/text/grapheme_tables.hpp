#pragma once
// The Unicode data behind cut_text(), generated into grapheme_tables.cpp by
// make_grapheme_tables.py.
#include <cstddef>

#include "text/lower_case_tables.hpp"  // Range

namespace parlo::text::unicode_tables {

// Code points that never begin a character as a reader sees it: the
// combining marks (Mn, Mc, Me), the zero-width joiner, the emoji skin-tone
// modifiers and the tag characters.
extern const Range extending_ranges[];
extern const std::size_t extending_range_count;

}  // namespace parlo::text::unicode_tables

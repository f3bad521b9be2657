#pragma once
// The Unicode data behind lower_case(), generated into lower_case_tables.cpp
// by make_lower_case_tables.py.
#include <cstddef>
#include <cstdint>

namespace parlo::text::unicode_tables {

// A code point and its lower-case form (up to three code points, 0-padded),
// sorted by code point; capital sigma is left out (its form depends on context).
struct LowerMapping {
    std::uint32_t code;
    std::uint32_t lower[3];
};

// An inclusive range of code points, sorted and disjoint.
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

extern const LowerMapping lower_mappings[];
extern const std::size_t lower_mapping_count;
extern const Range cased_ranges[];
extern const std::size_t cased_range_count;
extern const Range case_ignorable_ranges[];
extern const std::size_t case_ignorable_range_count;

}  // namespace parlo::text::unicode_tables

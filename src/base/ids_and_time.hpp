#pragma once
// Random identifiers and wall-clock readings shared by every module.
#include <cstdint>
#include <string>

namespace parlo::base {

// A random version-4 UUID: 36 lowercase characters, 8-4-4-4-12.
std::string uuid_v4();

// Current Unix time in whole seconds; 0 when the clock is before 1970.
std::uint64_t unix_now();

// Current Unix time in milliseconds; 0 when the clock is before 1970.
std::int64_t unix_now_ms();

}  // namespace parlo::base

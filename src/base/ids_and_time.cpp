/*
 * Makes random identifiers and reads the wall clock. The identifiers come from one generator
 * shared by all threads behind a mutex; the clock readings keep no state.
 */
#include "base/ids_and_time.hpp"

#include <chrono>
#include <mutex>
#include <random>

namespace parlo::base {

std::string uuid_v4() {
    static std::mutex mu;
    // Seeded once, on the first call, from eight random_device values; C++ makes that
    // initialisation thread-safe, but later draws need the mutex.
    static std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    std::uint64_t hi, lo;
    {
        std::lock_guard lock(mu);
        hi = rng();
        lo = rng();
    }
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    auto put = [&](std::uint64_t v, int from_nibble, int count) {
        // Nibble 0 is the highest: for i = 12 the shift is 12, which picks the version digit 4.
        for (int i = from_nibble; i < from_nibble + count; ++i) out += digits[(v >> (60 - 4 * i)) & 0xF];
    };
    put(hi, 0, 8); out += '-';
    put(hi, 8, 4); out += '-';
    put(hi, 12, 4); out += '-';
    put(lo, 0, 4); out += '-';
    put(lo, 4, 12);
    return out;
}

std::uint64_t unix_now() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch()).count();
    // Without the check a negative count would turn into a huge unsigned number.
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::int64_t unix_now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0 : ms;
}

}  // namespace parlo::base

/*
 * Checks the form and uniqueness of random ids, and that the two clock functions agree.
 */
#include "base/ids_and_time.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace parlo::base {
namespace {

TEST(UuidV4, TextFormVersionVariantAndFreshness) {
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = uuid_v4();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(UnixNow, SecondsAndMillisecondsAgree) {
    auto s = unix_now();
    auto ms = unix_now_ms();
    EXPECT_GT(s, 1'700'000'000u);
    // The clock may pass into a new second between the two reads, so a difference of one is
    // allowed.
    EXPECT_LE(static_cast<std::uint64_t>(ms / 1000) - s, 1u);
}

}  // namespace
}  // namespace parlo::base

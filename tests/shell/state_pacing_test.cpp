// The overlay state read at most once a frame: a change after a quiet spell
// is read at once, those close behind the read before wait for the frame's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "ui/state_pacing.hpp"

namespace parlo::ui {
namespace {

TEST(StatePacing, TheFirstReadAndOneAfterAQuietSpellGoAtOnceAndAStormWaitsForTheFrame) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> read_before;
        std::int64_t now;
        std::int64_t wait;
    };
    const Case cases[] = {
        {"nothing read yet", std::nullopt, 5, 0},
        {"a change 5 ms after a read", 100, 105, 11},
        {"a change at the read itself", 100, 100, 16},
        {"a change as the frame ends", 100, 116, 0},
        {"a change long after", 100, 5000, 0},
    };
    for (const Case& c : cases) {
        StatePacing pacing(16);
        if (c.read_before) pacing.read_at(*c.read_before);
        EXPECT_EQ(pacing.wait(c.now), c.wait) << c.what;
    }
}

}  // namespace
}  // namespace parlo::ui

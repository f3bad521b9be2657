// The desktop's wish for reduced motion on Windows: the client-area
// animations switch, turned off and on again for this session only (the
// user's profile is not written).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "ui/desktop_motion.hpp"

namespace parlo::ui {
namespace {

bool set_animations(BOOL on) {
    // The value goes in the parameter itself, not behind a pointer.
    return SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<PVOID>(static_cast<INT_PTR>(on)), 0) != 0;
}

TEST(WindowsDesktopMotion, AnimationsOffAskForReducedMotion) {
    BOOL before = TRUE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &before, 0));
    for (const auto& [animations, reduce] : {std::pair{FALSE, true}, std::pair{TRUE, false}}) {
        ASSERT_TRUE(set_animations(animations));
        EXPECT_EQ(desktop_asks_reduced_motion(), std::optional<bool>(reduce)) << "animations " << animations;
    }
    set_animations(before);
}

}  // namespace
}  // namespace parlo::ui

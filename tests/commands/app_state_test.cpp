/*
 * Pins the state before anything has run: idle overlay JSON with its exact key order, no control
 * sender, no wish to connect, and default settings.
 */
#include "commands/app_state.hpp"

#include <gtest/gtest.h>

namespace parlo::commands {
namespace {

TEST(AppState, StartsIdleWithNothingToShow) {
    AppState app;
    EXPECT_EQ(discord::overlay::to_json(app.overlay.snapshot()).dump(),
              R"({"status":"idle","message":null,"channel":null,"users":[],"me_id":null})");
    EXPECT_FALSE(app.control_sender.snapshot().has_value());
    EXPECT_FALSE(app.connect_requested.load());
    EXPECT_EQ(app.settings_snapshot(), storage::Settings{});
}

}  // namespace
}  // namespace parlo::commands

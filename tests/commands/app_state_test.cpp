#include "commands/app_state.hpp"

#include <gtest/gtest.h>

#include <limits>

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

// The overlay state goes out as text written by hand on every speaking change;
// it must read exactly as the JSON library would write it.
TEST(OverlayState, TextFormMatchesTheJsonWriter) {
    discord::overlay::OverlayState state;
    state.status = discord::overlay::OverlayStatus::WaitingDiscord;
    state.message = "Quote \" back\\slash \b\f\n\r\t \x01\x1f\x7f é 😀";
    state.channel = discord::overlay::OverlayChannel{"1", ""};
    state.me_id = "42";
    // The writer switches between plain and exponent forms at 1e-4 and 1e15.
    const double volumes[] = {100, 55.5, 0, 200, 1e-7, 123456789012.0, 0.1, -0.0, 0.0005, 0.0001, 0.00012345,
                              100000, 1e14, 999999999999999.0, 1e15, 1e16, 1.5e300, -2.5e-5, 5e-324,
                              std::numeric_limits<double>::max(), 0.30000000000000004,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double v : volumes) {
        discord::overlay::OverlayUser u;
        u.id = "7";
        u.username = "a\"b";
        u.display_name = "Ζωή";
        u.avatar = "abc";
        u.discriminator = "";
        u.speaking = true;
        u.bot = true;
        u.volume = v;
        state.users.push_back(u);
    }
    EXPECT_EQ(discord::overlay::to_json_text(state), discord::overlay::to_json(state).dump());
    EXPECT_EQ(discord::overlay::to_json_text(discord::overlay::OverlayState{}), discord::overlay::to_json(discord::overlay::OverlayState{}).dump());
}

}  // namespace
}  // namespace parlo::commands

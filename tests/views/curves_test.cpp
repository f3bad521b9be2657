// The card's volume curve, its placement and the overlay's texts and rules.
#include "ui/views/card_placement.hpp"
#include "ui/views/overlay_texts.hpp"
#include "ui/views/volume_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace parlo::ui::views {
namespace {

TEST(VolumeCurve, PositionsAndVolumesMapBothWays) {
    struct Case {
        double position, volume;
    };
    for (const Case c : {Case{0, 0}, {50, 14.358729437462939}, {100, 100}, {150, 141.2537544622754}, {200, 199.52623149688796}}) {
        EXPECT_NEAR(slider_to_volume(c.position), c.volume, 1e-9) << c.position;
        EXPECT_NEAR(volume_to_slider(c.volume), c.position, 1e-9) << c.volume;
    }
    EXPECT_EQ(slider_to_volume(-3), 0);
    EXPECT_EQ(volume_to_slider(-3), 0);
    // Either side of the middle and at its ends, a position survives the way there and back.
    for (double p : {1.0, 25.0, 99.0, 101.0, 199.0})
        EXPECT_NEAR(volume_to_slider(slider_to_volume(p)), p, 1e-6) << p;
}

TEST(VolumeCurve, StartingPosition) {
    struct Case {
        double volume;
        int position;
    };
    for (const Case c : {Case{100, 100}, {0, 0}, {200, 200}, {400, 200}, {-5, 0}, {NAN, 0}, {INFINITY, 0}, {14.36, 50},
                         {141.25, 150}, {60, 83}})
        EXPECT_EQ(initial_slider_position(c.volume), c.position) << c.volume;
}

TEST(CardPlacement, FlipsAtTheEdgesAndStaysInside) {
    struct Case {
        CardPlacementInput in;
        CardPlacement out;
    };
    const Case cases[] = {
        // Room everywhere: at the pointer, growing from the top left.
        {{10, 20, 216, 150, 320, 480}, {10, 20, CardOrigin::TopLeft}},
        // Near the bottom right corner: up and to the left of the pointer.
        {{300, 460, 216, 150, 320, 480}, {84, 310, CardOrigin::BottomRight}},
        // Flipped, then still kept 6 px inside.
        {{200, 100, 216, 150, 320, 480}, {6, 100, CardOrigin::TopRight}},
        // Near the bottom only: up, from the bottom left.
        {{20, 400, 216, 150, 320, 480}, {20, 250, CardOrigin::BottomLeft}},
        // At the very top left the margin still holds.
        {{0, 0, 216, 150, 320, 480}, {6, 6, CardOrigin::TopLeft}},
        // Ending exactly at the margin does not flip; a pixel more flips both ways.
        {{98, 324, 216, 150, 320, 480}, {98, 324, CardOrigin::TopLeft}},
        {{99, 325, 216, 150, 320, 480}, {6, 175, CardOrigin::BottomRight}},
        // Larger than the window: the lower limit wins.
        {{5, 5, 400, 600, 320, 480}, {6, 6, CardOrigin::BottomRight}},
    };
    for (const Case& c : cases) EXPECT_EQ(place_card(c.in), c.out) << c.in.x << "," << c.in.y;
}

TEST(OverlayTexts, StatusTextButtonsAndTheCardGesture) {
    using discord::overlay::OverlayStatus;
    discord::overlay::OverlayState state;
    EXPECT_EQ(overlay_status_text(state), "Keep the Discord desktop app running, then click Connect to Discord.");
    state.status = OverlayStatus::Connected;
    EXPECT_EQ(overlay_status_text(state), "Join a voice channel to see who's talking.");
    state.message = "Discord closed the connection.";
    EXPECT_EQ(overlay_status_text(state), "Discord closed the connection.");
    state.message = "";
    EXPECT_EQ(overlay_status_text(state), "Join a voice channel to see who's talking.");
    struct Text {
        OverlayStatus status;
        const char* text;
    };
    for (const Text t : {Text{OverlayStatus::Connecting, "Connecting to Discord…"},
                         {OverlayStatus::WaitingDiscord, "Can't reach Discord. Open the official Discord desktop app and try again."},
                         {OverlayStatus::Authorizing, "Waiting for you to approve in Discord…"},
                         {OverlayStatus::Error, "Something went wrong. Check Settings and try again."}}) {
        state.status = t.status;
        state.message.reset();
        EXPECT_EQ(overlay_status_text(state), QString::fromUtf8(t.text)) << int(t.status);
        state.message = "Discord closed the connection.";
        EXPECT_EQ(overlay_status_text(state), "Discord closed the connection.") << "a message wins whatever the status";
    }

    // The toolbar's title: the channel's name, else the program's.
    EXPECT_EQ(channel_title({}), "Parlo");
    state.channel = discord::overlay::OverlayChannel{"1", ""};
    EXPECT_EQ(channel_title(state), "Parlo");
    state.channel->name = "Squad";
    EXPECT_EQ(channel_title(state), "Squad");

    struct Button {
        std::optional<bool> credentials;
        OverlayStatus status;
        EmptyButton button;
    };
    for (const Button b : {Button{std::nullopt, OverlayStatus::Connected, EmptyButton::OpenSettings},
                           {false, OverlayStatus::Idle, EmptyButton::OpenSettings},
                           {true, OverlayStatus::Idle, EmptyButton::Connect},
                           {true, OverlayStatus::Error, EmptyButton::Connect},
                           {true, OverlayStatus::WaitingDiscord, EmptyButton::Connect},
                           {true, OverlayStatus::Connecting, EmptyButton::None},
                           {true, OverlayStatus::Connected, EmptyButton::None}})
        EXPECT_EQ(empty_panel_button(b.credentials, b.status), b.button) << int(b.status);

    struct Gesture {
        CardGesture g;
        bool opens;
    };
    for (const Gesture c : {Gesture{{false, 5000, std::nullopt, false}, true},
                            {{true, 5000, std::nullopt, false}, false},
                            {{false, 5000, std::nullopt, true}, false},
                            {{false, 5699, 5000, false}, false},
                            {{false, 5700, 5000, false}, true},
                            {{false, 100, 0, false}, false}})  // a toast at the clock's very start counts too
        EXPECT_EQ(may_open_card(c.g), c.opens) << c.g.now_ms;
}

}  // namespace
}  // namespace parlo::ui::views

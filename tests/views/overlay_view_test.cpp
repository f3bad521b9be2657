// The overlay widget driven with model states and pointer events, checked by
// its pixels, its geometry and what it tells screen readers.
#include "fixture.hpp"
#include "ui/views/look.hpp"
#include "ui/views/user_card.hpp"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace parlo::ui::views {
namespace {

using namespace testing;

// The green of a speaking ring around a member's avatar.
int ring_pixels(const QImage& shot, const QRect& avatar) {
    // The search reaches 3 px beyond the avatar on every side, so a 36 px avatar is searched as 42
    // by 42 px. It counts whatever is within 30 of the accent colour there, which is why callers
    // compare with a threshold instead of an exact number.
    return count_near(shot, avatar.adjusted(-3, -3, 3, 3), look::accent, 30);
}

// Each case changes several of Ana's marks in one state, so a view that handled only one of the
// differences would keep a stale ring or badge. Ben speaks in both states and serves as the
// control: his ring has to outlast the change beside him.
TEST(OverlayView, ACombinedChangeDrawsExactlyWhatTheStateSays) {
    struct Case {
        const char* what;
        Marks before, after;
    };
    const Case cases[] = {
        {"stops speaking and mutes", {.speaking = true}, {.muted = true}},
        {"speaks and unmutes", {.muted = true}, {.speaking = true}},
        {"speaks and is deafened by the server", {}, {.speaking = true, .server_deafened = true}},
        {"stops speaking, stays muted", {.speaking = true, .muted = true}, {.muted = true}},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.model.set_state(in_channel({member("1", "Ana", c.before), member("2", "Ben", {.speaking = true})}));
        // The picture is thrown away; it is taken so that the first state has really been drawn
        // before the second one comes. Without it the second state could simply replace the first,
        // and nothing left over from the old drawing could show.
        o.shot();
        o.model.set_state(in_channel({member("1", "Ana", c.after), member("2", "Ben", {.speaking = true})}));
        const QImage shot = o.shot();
        const QRect avatar = o.view.avatar_rect("1");
        // Any of the four marks puts a badge on the avatar, whether the member or the server set
        // it.
        const bool muted_or_deaf = c.after.muted || c.after.deafened || c.after.server_muted || c.after.server_deafened;
        // Both sides are booleans, so the check fails for a ring that is missing and for one that
        // stayed behind. Up to 40 stray pixels still count as no ring.
        EXPECT_EQ(ring_pixels(shot, avatar) > 40, c.after.speaking) << c.what;
        // QRect::right() and bottom() name the last pixel inside, hence 17 for a square of 18. For
        // the avatar at (8, 59), 36 px wide, they are 43 and 94, so the badge starts at (26, 77)
        // and ends flush with the avatar's corner.
        const QRect badge(avatar.right() - 17, avatar.bottom() - 17, 18, 18);
        // Shrinking by 3 px leaves the middle 12 by 12 px, clear of the badge's edge. More than 20
        // of those 144 pixels must be nearly black for the badge to count as drawn.
        EXPECT_EQ(count_near(shot, badge.adjusted(3, 3, -3, -3), QColor(0, 0, 0), 20) > 20, muted_or_deaf) << c.what;
        EXPECT_GT(ring_pixels(shot, o.view.avatar_rect("2")), 40) << c.what;
    }
}

// Speaking marks alone and other changes in any order: the ring seen always
// follows the newest mark.
TEST(OverlayView, TheRingFollowsTheNewestMarkThroughASequence) {
    Overlay o;
    // Builds the whole state for a step. Cid and Dee carry other marks throughout and Eve is
    // appended last, so Ben stays the second member and only the arguments differ between steps.
    const auto crew = [](Marks ben, bool ana_speaks = false, bool eve = false) {
        std::vector<OverlayUser> users{member("101", "Ana", {.speaking = ana_speaks}), member("102", "Ben", ben),
                                       member("103", "Cid", {.deafened = true, .server_muted = true}),
                                       member("104", "Dee", {.server_deafened = true})};
        if (eve) users.push_back(member("105", "Eve"));
        return in_channel(users);
    };
    struct Step {
        const char* what;
        OverlayState state;
        bool ringed;
    };
    // The steps share one overlay, so each starts from what the step before left on screen and
    // their order matters. Muting does not take the ring away: Ben muted and speaking is still
    // ringed, and loses it only when speaking ends.
    const Step steps[] = {
        {"Ben speaks", crew({.speaking = true}), true},
        {"Ben mutes while speaking", crew({.speaking = true, .muted = true}), true},
        {"Ben stops, still muted", crew({.muted = true}), false},
        {"Ben unmutes", crew({}), false},
        {"Ben speaks again", crew({.speaking = true}), true},
        {"Eve joins while Ben speaks", crew({.speaking = true}, false, true), true},
        {"Ben stops", crew({}, false, true), false},
        {"Ben speaks with Ana", crew({.speaking = true}, true, true), true},
    };
    o.model.set_state(crew({}));
    for (const Step& s : steps) {
        o.model.set_state(s.state);
        o.settle();
        // Only Ben's avatar is searched, so Ana's ring in the last step cannot stand in for his.
        EXPECT_EQ(ring_pixels(o.shot(), o.view.avatar_rect("102")) > 40, s.ringed) << s.what;
    }
}

TEST(OverlayView, RowsLookAsTheirPresenceSays) {
    Overlay o;
    o.model.set_state(in_channel({member("1", "Ana"), member("3", "Ben", {.speaking = true})}));
    // Eve joins, Ben leaves while speaking.
    o.model.set_state(in_channel({member("1", "Ana"), member("2", "Eve")}));
    // Both avatar loads must have ended as failed before the shot, since the colour checks further
    // down read the disc drawn when there is no picture.
    ASSERT_TRUE(wait_until([&] { return o.avatars.failed(member("3", "Ben")) && o.avatars.failed(member("2", "Eve")); }));
    const QImage shot = o.shot();
    // Three px in from the left edge, at half height, lies on the pill's background and before the
    // name. View coordinates can be used on the picture as they are because the tests run at a
    // device pixel ratio of 1.
    const auto inside = [&](const std::string& id) {
        const QRect pill = o.view.pill_rect(id);
        return shot.pixelColor(pill.left() + 3, pill.center().y());
    };
    const QColor active = inside("1"), joined = inside("2"), leaving = inside("3");
    EXPECT_LT(std::abs(active.red() - active.green()), 12) << "a plain dark pill";
    EXPECT_GT(joined.green(), joined.red() + 40) << "joined: green";
    EXPECT_GT(leaving.red(), leaving.green() + 40) << "leaving: red";
    // Ben was speaking in the last state that had him. His row stays on screen while it is marked
    // as leaving, but the speaking mark must go at once, so here not even one ring pixel is
    // allowed.
    EXPECT_EQ(ring_pixels(shot, o.view.avatar_rect("3")), 0) << "a leaving row shows no speaking mark";
    // The point 10 px in from the corner is about 11 px from the centre of a 36 px avatar, so it
    // is inside the 18 px radius but away from the middle.
    const QColor grey = shot.pixelColor(o.view.avatar_rect("3").topLeft() + QPoint(10, 10));
    // Grey means that the three channels are nearly equal. Two differences below 6 are enough to
    // compare, as they also keep red and blue within 10 of each other.
    EXPECT_LT(std::max({std::abs(grey.red() - grey.green()), std::abs(grey.green() - grey.blue())}), 6) << "in greyscale";
    const QColor disc = shot.pixelColor(o.view.avatar_rect("2").topLeft() + QPoint(10, 10));
    EXPECT_GT(std::max({std::abs(disc.red() - disc.green()), std::abs(disc.green() - disc.blue())}), 20) << "a coloured disc";

    // A muted or deafened member's pill is dimmed: its name in the quiet colour.
    Overlay marks;
    marks.model.set_state(in_channel({member("1", "Ana", {.muted = true}), member("2", "Ben"), member("3", "Cid", {.deafened = true})}));
    const QImage names = marks.shot();
    // Ben has no marks and shows that the normal text colour is found at all; without him the zero
    // counts for the other two would prove little.
    EXPECT_GT(count_near(names, marks.view.pill_rect("2"), look::text, 12), 20);
    for (const char* id : {"1", "3"}) {
        EXPECT_EQ(count_near(names, marks.view.pill_rect(id), look::text, 12), 0) << id;
        EXPECT_GT(count_near(names, marks.view.pill_rect(id), look::muted, 12), 20) << id;
    }
}

TEST(OverlayView, SpacingAsThePagesHaveIt) {
    Overlay o;
    o.model.set_state(in_channel({member("1", "Ana", {.muted = true}), member("2", "Ben")}));
    // The 320 px window leaves 8 px on both sides of the toolbar: 8 + 304 + 8. The toolbar's
    // middle is at y = 28, and the dot (24 + 4) and the buttons (15 + 13) are centred on it.
    EXPECT_EQ(o.view.part_rect(OverlayPart::Toolbar), QRect(8, 8, 304, 40));
    EXPECT_EQ(o.view.part_rect(OverlayPart::Dot), QRect(19, 24, 8, 8));
    EXPECT_EQ(o.view.part_rect(OverlayPart::ChannelName).left(), 35);
    EXPECT_EQ(o.view.part_rect(OverlayPart::Settings), QRect(277, 15, 26, 26));
    // Buttons are 26 px wide with 2 px between them, so they repeat every 28 px. Pin is two steps
    // left of Align, 249 - 56 = 193, which leaves one place between them.
    EXPECT_EQ(o.view.part_rect(OverlayPart::Align), QRect(249, 15, 26, 26));
    EXPECT_EQ(o.view.part_rect(OverlayPart::Pin), QRect(193, 15, 26, 26));
    EXPECT_EQ(o.view.avatar_rect("1"), QRect(8, 59, 36, 36));
    // Rows repeat every 42 px: the 36 px avatar and a gap of 6. The pill starts 8 px right of the
    // avatar, at 8 + 36 + 8 = 52.
    EXPECT_EQ(o.view.avatar_rect("2"), QRect(8, 101, 36, 36));
    const QRect pill = o.view.pill_rect("1");
    EXPECT_EQ(pill.left(), 52);
    EXPECT_NEAR(pill.top() + pill.height() / 2.0, 77, 1) << "centred on the avatar";
    const QRect bare = o.view.pill_rect("2");
    // Comparing a muted row with a bare one cancels the padding both pills share. What remains is
    // the difference between the two names' widths, plus the 6 px gap and the 14 px icon.
    EXPECT_NEAR(pill.width() - bare.width(), QFontMetricsF(look::font(13, 600)).horizontalAdvance("Ana") -
                                               QFontMetricsF(look::font(13, 600)).horizontalAdvance("Ben") + 6 + 14, 1)
        << "the icon after a 6 px gap";

    Overlay idle;
    // The panel begins 16 px below the toolbar's bottom edge at 48. Its width is 320 - 6 - 32 =
    // 282, so it ends at x = 298.
    EXPECT_EQ(idle.view.part_rect(OverlayPart::EmptyPanel).topLeft(), QPoint(16, 64));
    EXPECT_EQ(idle.view.part_rect(OverlayPart::EmptyPanel).width(), 320 - 6 - 32);
}

TEST(OverlayView, TheStatusDotTakesTheStatusColour) {
    struct Case {
        OverlayStatus status;
        QColor colour;
    };
    // The first element names its type, which lets the compiler take the braced ones after it as
    // Case too. Connecting and Authorizing share one colour, and so do WaitingDiscord and Error.
    for (const Case c : {Case{OverlayStatus::Idle, QColor(0x80, 0x84, 0x8e)}, {OverlayStatus::Connected, look::accent},
                         {OverlayStatus::Connecting, QColor(0xf0, 0xb2, 0x32)}, {OverlayStatus::Authorizing, QColor(0xf0, 0xb2, 0x32)},
                         {OverlayStatus::WaitingDiscord, look::danger}, {OverlayStatus::Error, look::danger}}) {
        Overlay o;
        OverlayState s;
        s.status = c.status;
        o.model.set_state(s);
        const QImage shot = o.shot();
        const QRect dot = o.view.part_rect(OverlayPart::Dot);
        // A round dot in the 8 by 8 px square covers about 50 pixels, so more than 20 leaves room
        // for its softened edge.
        EXPECT_GT(count_near(shot, dot, c.colour, 24), 20) << int(c.status);
        // Only "connected" has the soft ring around it.
        EXPECT_EQ(count_near(shot, dot.adjusted(-3, -3, 3, 3), QColor(0x17, 0x5e, 0x37), 40) > 10,
                  c.status == OverlayStatus::Connected)
            << int(c.status);
    }
}

TEST(OverlayView, AChangeRepaintsOnlyTheRowsItTouched) {
    Overlay o;
    std::vector<OverlayUser> users;
    for (int i = 0; i < 8; ++i) users.push_back(member(std::to_string(i), "Member " + std::to_string(i)));
    o.model.set_state(in_channel(users));
    // The avatars have to be done and the window quiet before the change. Otherwise a repaint
    // caused by a late avatar would be taken for the one under test.
    ASSERT_TRUE(wait_until([&] { return o.avatars.failed(users[7]); }));
    o.settle();

    users[3].speaking = true;
    o.model.set_state(in_channel(users));
    o.settle();
    const QRect ring = o.view.avatar_rect("3").adjusted(-5, -5, 5, 5);
    // The painted area must lie wholly within the ring's square, 5 px wider than the avatar on
    // each side. It fails as well if nothing was painted, because a QRect does not contain a null
    // rectangle.
    EXPECT_TRUE(ring.contains(o.view.last_painted().boundingRect())) << "a mark repaints the avatar's ring";

    // Member 3 is still speaking in this state, so the mute of member 5 is the only difference
    // from the last one. It changes the pill and not just the ring, so here the pill must be among
    // what was painted.
    users[5].self_muted = true;
    o.model.set_state(in_channel(users));
    o.settle();
    // The bounding rectangle also covers whatever lies between two painted places. Rows 3 and 7,
    // on either side of row 5, and the toolbar must all stay out of it.
    const QRect painted = o.view.last_painted().boundingRect();
    EXPECT_TRUE(painted.intersects(o.view.pill_rect("5")));
    EXPECT_FALSE(painted.intersects(o.view.pill_rect("3")));
    EXPECT_FALSE(painted.intersects(o.view.pill_rect("7")));
    EXPECT_FALSE(painted.intersects(o.view.part_rect(OverlayPart::Toolbar)));
}

TEST(OverlayView, TakesInputOnlyWhereItPaints) {
    Overlay o;
    o.model.set_view_options({.only_speaking = true});
    // Ben has been silent since the first state, so he counts as quiet at once and the test needs
    // no waiting.
    o.model.set_state(in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben")}));
    const QRegion region = o.view.input_region();
    // Given a rectangle, QRegion::contains tells whether the two overlap; given a point, whether
    // that point is inside.
    EXPECT_TRUE(region.contains(o.view.part_rect(OverlayPart::Toolbar)));
    EXPECT_TRUE(region.contains(o.view.pill_rect("1").center()));
    EXPECT_TRUE(region.contains(o.view.avatar_rect("1").center()));
    EXPECT_FALSE(region.contains(QPoint(300, 400))) << "below the rows";
    EXPECT_FALSE(region.contains(QPoint(o.view.pill_rect("1").right() + 20, o.view.pill_rect("1").center().y())));
    EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"1"}) << "Ben is quiet: faded out";
    // This is where Ben's row would be: Ana's avatar ends at y = 94, and 114 lies within the 101
    // to 136 of a second avatar. A row that has faded out must let clicks through to what is below
    // the window.
    EXPECT_FALSE(region.contains(QPoint(20, o.view.avatar_rect("1").bottom() + 20)));

    right_click(o.view, o.view.pill_rect("1").center());
    ASSERT_NE(o.view.card(), nullptr);
    // An open card must add its own area to the region, or clicks on its items would pass through
    // the window.
    EXPECT_TRUE(o.view.input_region().contains(o.view.card()->geometry()));

    // No rows: the empty panel.
    Overlay idle;
    EXPECT_TRUE(idle.view.input_region().contains(idle.view.part_rect(OverlayPart::EmptyPanel)));
}

TEST(OverlayView, ToolbarButtonsDragAndClickThrough) {
    Overlay o;
    // The recorder's answer is what a command gives back as the new settings. The model shows a
    // button's effect only after taking it, so this test needs an answer, while the failing
    // overlay at the end goes without one.
    o.recorded.answer = settings_with([](auto&) {});
    o.model.set_settings(*o.recorded.answer);
    o.model.set_state(in_channel({member("1", "Ana")}));
    EXPECT_EQ(o.view.tooltip_at(o.view.part_rect(OverlayPart::Pin).center()), "Pin the window in place");
    EXPECT_EQ(o.view.tooltip_at(o.view.part_rect(OverlayPart::Align).center()), "Align the list to the right");

    press(o.view, o.view.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3));
    // Neither this press nor the later one on the pinned toolbar is checked on the spot. The exact
    // list of calls compared below would show an extra start_window_drag for either.
    press(o.view, o.view.part_rect(OverlayPart::ChannelName).center());  // the name is no handle
    const QRect pin = o.view.part_rect(OverlayPart::Pin).adjusted(2, 2, -2, -2);
    EXPECT_LT(count_near(o.shot(), pin, look::btn_hover, 16), 20);
    click(o.view, o.view.part_rect(OverlayPart::Pin).center());
    EXPECT_TRUE(o.model.look().pinned) << "the command's settings are taken";
    // The 26 px button less 2 px on each side leaves 22 by 22 px, so more than 242 of 484 pixels
    // must have the lit colour. Before the click fewer than 20 had it.
    EXPECT_GT(count_near(o.shot(), pin, look::btn_hover, 16), pin.width() * pin.height() / 2) << "the pin lit while pinned";
    EXPECT_EQ(o.view.tooltip_at(o.view.part_rect(OverlayPart::Pin).center()), "Unpin so you can move the window");
    press(o.view, o.view.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3));  // pinned: no drag
    click(o.view, o.view.part_rect(OverlayPart::Align).center());
    EXPECT_TRUE(o.model.look().right_aligned);
    EXPECT_EQ(o.view.tooltip_at(o.view.part_rect(OverlayPart::Align).center()), "Align the list to the left");
    click(o.view, o.view.part_rect(OverlayPart::Settings).center());
    click(o.view, o.view.part_rect(OverlayPart::ClickThrough).center());
    EXPECT_EQ(o.recorded.calls, (std::vector<std::string>{"start_window_drag", "set_pinned true", "set_alignment right",
                                                          "open_settings", "set_click_through true"}));

    // Click-through: the lock badge instead of the buttons, no card, no drag.
    ASSERT_TRUE(o.model.look().click_through);
    EXPECT_EQ(o.view.tooltip_at(o.view.part_rect(OverlayPart::Lock).center()),
              "Click-through is on. Left-click and right-click at the same time over the overlay to turn it off.");
    // A part that is not shown has an empty rectangle, which is how the view tells that the
    // buttons gave way to the lock.
    EXPECT_EQ(o.view.part_rect(OverlayPart::Pin), QRect());
    right_click(o.view, o.view.pill_rect("1").center());
    EXPECT_EQ(o.view.card(), nullptr);
    // The pin is taken off first, because a pinned window refuses the drag anyway. Now
    // click-through alone can be what keeps the press from starting one, and the number of calls
    // stays at five.
    o.recorded.answer->settings.pinned = false;
    o.model.set_settings(*o.recorded.answer);
    press(o.view, o.view.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3));
    EXPECT_EQ(o.recorded.calls.size(), 5u);

    // A failed command changes nothing.
    Overlay failing;
    click(failing.view, failing.view.part_rect(OverlayPart::Pin).center());
    EXPECT_EQ(failing.recorded.calls, std::vector<std::string>{"set_pinned true"});
    EXPECT_FALSE(failing.model.look().pinned);
}

TEST(OverlayView, OnlyTheBareToolbarStartsADragAndNoPlaceHasTheNativeMenu) {
    struct Case {
        const char* what;
        // The place is worked out from the view when the case runs, since every case has an
        // overlay of its own and the parts' positions depend on its state.
        std::function<QPoint(const OverlayView&)> at;
        Qt::MouseButton button;
        bool drags;
    };
    const auto part = [](OverlayPart p) { return [p](const OverlayView& v) { return v.part_rect(p).center(); }; };
    const Case cases[] = {
        {"the toolbar's own background", [](const OverlayView& v) { return v.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3); },
         Qt::LeftButton, true},
        {"the title block right of the channel name",
         [](const OverlayView& v) {
             const QRect name = v.part_rect(OverlayPart::ChannelName);
             return QPoint(name.right() + 6, name.center().y());
         },
         Qt::LeftButton, true},
        {"the channel name", part(OverlayPart::ChannelName), Qt::LeftButton, false},
        {"the status dot", part(OverlayPart::Dot), Qt::LeftButton, false},
        {"a button", part(OverlayPart::Align), Qt::LeftButton, false},
        {"the secondary button", [](const OverlayView& v) { return v.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3); },
         Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.model.set_state(in_channel({member("1", "Ana")}));
        press(o.view, c.at(o.view), c.button);
        // The calls must be exactly one drag for a true case; no call, or a different one, counts
        // as no drag.
        EXPECT_EQ(o.recorded.calls == std::vector<std::string>{"start_window_drag"}, c.drags) << c.what;
    }

    // A right-click anywhere but a row opens nothing: neither a card nor a menu of the system's.
    Overlay o;
    o.model.set_state(in_channel({member("1", "Ana")}));
    // The last point is in the empty space below the only row, so a bare toolbar, a button and no
    // part at all are each tried.
    for (const QPoint at : {o.view.part_rect(OverlayPart::Toolbar).topLeft() + QPoint(3, 3), o.view.part_rect(OverlayPart::Settings).center(),
                            QPoint(160, 400)}) {
        right_click(o.view, at);
        EXPECT_EQ(o.view.card(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST(OverlayView, EmptyPanelTextsAndButtons) {
    struct Case {
        const char* what;
        std::optional<storage::SettingsView> settings;
        OverlayState state;
        QString text;
        QString button;  // empty: none
        const char* call;
    };
    OverlayState connected;
    connected.status = OverlayStatus::Connected;
    OverlayState failed;
    failed.status = OverlayStatus::Error;
    failed.message = "Discord refused the sign-in.";
    // The user is the only one in the channel. With hide me on, that leaves no row to draw, and
    // the panel appears although a channel is joined.
    OverlayState alone = in_channel({member("me", "You")});
    alone.me_id = "me";
    const auto with_credentials = settings_with([](auto&) {});
    const Case cases[] = {
        {"no settings yet", std::nullopt, {}, "Keep the Discord desktop app running, then click Connect to Discord.", "Open Settings", "open_settings"},
        {"signed-in idle", with_credentials, {}, "Keep the Discord desktop app running, then click Connect to Discord.", "Connect to Discord",
         "connect_discord"},
        {"connected, no channel", with_credentials, connected, "Join a voice channel to see who's talking.", "", ""},
        {"the host's message wins", with_credentials, failed, "Discord refused the sign-in.", "Connect to Discord", "connect_discord"},
        {"alone with hide me", with_credentials, alone, "Nobody else is here yet.", "", ""},
    };
    // The list's window, and the strip's low one: the button still lies
    // wholly on the window.
    struct Shape {
        QSize size;
        bool horizontal;
    };
    // Every case runs in both shapes, on a new overlay each time, so that calls recorded for one
    // cannot count for another.
    for (const Shape shape : {Shape{{320, 480}, false}, Shape{{560, 150}, true}})
    for (const Case& c : cases) {
        Overlay o(shape.size);
        o.model.set_view_options({.horizontal = shape.horizontal, .hide_me = true});
        if (c.settings) o.model.set_settings(*c.settings);
        o.model.set_state(c.state);
        // The panel's text is painted and has no widget to ask, so the test reads it from the
        // names given to screen readers.
        std::vector<QString> names;
        for (const auto& item : o.view.accessible_items()) names.push_back(item.name);
        EXPECT_NE(std::find(names.begin(), names.end(), c.text), names.end()) << c.what;
        const bool has_button = !c.button.isEmpty();
        // For a case without a button the name looked for is empty, so this also requires that no
        // item is left without a name.
        EXPECT_EQ(std::find(names.begin(), names.end(), c.button) != names.end(), has_button) << c.what;
        const QRect button = o.view.part_rect(OverlayPart::ConnectButton);
        EXPECT_EQ(!button.isEmpty(), has_button) << c.what;
        EXPECT_TRUE(o.view.rect().contains(o.view.part_rect(OverlayPart::EmptyPanel))) << c.what << " " << shape.horizontal;
        if (has_button) {
            // The panel lies within the window and the button within the panel, so the button can
            // be clicked whole even in the strip, which is only 150 px high.
            EXPECT_TRUE(o.view.part_rect(OverlayPart::EmptyPanel).contains(button)) << c.what;
            click(o.view, button.center());
            EXPECT_EQ(o.recorded.calls, std::vector<std::string>{c.call}) << c.what;
        }
    }

    // Alone with hide me, the channel stays named; the first one in brings a row and takes the note away.
    Overlay o;
    o.model.set_view_options({.hide_me = true});
    o.model.set_state(alone);
    EXPECT_EQ(o.view.accessible_items().front().name, "Late Night Raid");
    OverlayState joined = alone;
    joined.users.push_back(member("2", "Eve"));
    o.model.set_state(joined);
    // The user's own row stays hidden, so the list holds Eve alone even though the state has two
    // members.
    EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"2"});
    EXPECT_TRUE(o.view.part_rect(OverlayPart::EmptyPanel).isEmpty());
}

TEST(OverlayView, ScreenReadersHearRowsAndButtons) {
    Overlay o;
    OverlayUser nameless = member("4", "");
    nameless.username = "dee_user";
    o.model.set_state(in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben", {.muted = true}),
                                  member("3", "Cid", {.server_deafened = true}), nameless},
                                 "1", "Squad"));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&o.view);
    ASSERT_NE(root, nullptr);
    // Looking up a name that was not heard adds it with role zero, which is NoRole, so a missing
    // item fails its comparison without ending the test.
    std::map<QString, QAccessible::Role> heard;
    for (int i = 0; i < root->childCount(); ++i) heard[root->child(i)->text(QAccessible::Name)] = root->child(i)->role();
    EXPECT_EQ(heard[QStringLiteral("Ana, speaking")], QAccessible::ListItem);
    EXPECT_EQ(heard[QStringLiteral("Ben, muted")], QAccessible::ListItem);
    EXPECT_EQ(heard[QStringLiteral("Cid, server deafened")], QAccessible::ListItem);
    EXPECT_EQ(heard[QStringLiteral("dee_user")], QAccessible::ListItem) << "no display name: the user name";
    EXPECT_EQ(root->child(0)->text(QAccessible::Name), "Squad") << "the channel's name first";
    for (const char* button : {"Pin the window in place", "Click-through: mouse clicks pass through the overlay",
                               "Align the list to the right", "Settings"})
        EXPECT_EQ(heard[QString::fromUtf8(button)], QAccessible::Button) << button;
    // A screen reader can press a button.
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(QAccessible::Name) == "Settings")
            root->child(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Comparing the whole list also shows that the button was pressed once and that reading the
    // names and roles triggered nothing.
    EXPECT_EQ(o.recorded.calls, std::vector<std::string>{"open_settings"});

    right_click(o.view, o.view.pill_rect("3").center());
    ASSERT_NE(o.view.card(), nullptr);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(o.view.card());
    EXPECT_EQ(card->role(), QAccessible::PopupMenu);
    EXPECT_EQ(card->text(QAccessible::Name), "Options for Cid");
    for (CardItem* item : o.view.card()->items()) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(item);
        EXPECT_EQ(i->role(), QAccessible::MenuItem);
        EXPECT_FALSE(i->text(QAccessible::Name).isEmpty());
    }
}

TEST(OverlayView, ToastShowsAndGoesAfterItsTime) {
    Overlay o;
    o.model.set_state(in_channel({member("1", "Ana")}));
    // The area is centred in the 320 px window, 110 + 50 = 160, and starts right at the toolbar's
    // bottom edge, y = 48.
    const QRect toast_area(110, 48, 100, 30);
    o.model.click_through_toast(true);
    EXPECT_GT(count_near(o.shot(), toast_area, QColor(0x0f, 0x10, 0x13), 12), 100);
    EXPECT_EQ(o.model.toast(), "Click-through ON");
    o.advance(1'000);
    o.model.click_through_toast(false);  // restarts the time
    // It is now 2 s since the first toast and 1 s since the second. At 2.8 s, 1.8 s after the
    // second, it must be gone. A time that was not restarted would have run out by 1.8 s, before
    // this check.
    o.advance(1'000);
    EXPECT_EQ(o.model.toast(), "Click-through OFF");
    o.advance(800);
    EXPECT_EQ(o.model.toast(), std::nullopt);
    EXPECT_EQ(count_near(o.shot(), toast_area, QColor(0x0f, 0x10, 0x13), 12), 0);
}

}  // namespace
}  // namespace parlo::ui::views

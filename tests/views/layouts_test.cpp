// The overlay's layouts alone and in pairs, checked against what must hold
// of their geometry; opacity; long and right-to-left names; and the
// transitions, which tick only while they run and keep still under Reduce
// motion (all but the fade of a leaving row).
#include "fixture.hpp"
#include "ui/views/avatar_address.hpp"
#include "ui/views/look.hpp"
#include "ui/views/overlay_parts.hpp"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

namespace parlo::ui::views {
namespace {

using namespace testing;

// Only Ana speaks and the own row is last, so the expected lists below come easily: only speaking
// leaves just "1", and hiding the own row drops the last entry. me_id is what marks "me" as the
// own row.
OverlayState four() {
    OverlayState s = in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben"), member("3", "Cid", {.muted = true}),
                                 member("me", "You")});
    s.me_id = "me";
    return s;
}

TEST(OverlayLayouts, EveryOptionAloneAndInPairsKeepsItsGeometry) {
    // The five on/off options are the bits of one counter: 5 is binary 00101, so horizontal and
    // hide_me are on and the rest off. With three sizes that makes 96 overlays.
    for (int bits = 0; bits < 32; ++bits)
        for (int size : {75, 100, 150}) {
            const bool horizontal = bits & 1, right = bits & 2, hide_me = bits & 4, only_speaking = bits & 8, reduce = bits & 16;
            const std::string what = "horizontal " + std::to_string(horizontal) + " right " + std::to_string(right) + " hide " +
                                     std::to_string(hide_me) + " speaking " + std::to_string(only_speaking) + " reduce " +
                                     std::to_string(reduce) + " size " + std::to_string(size);
            // Both windows are large enough that nothing has to scroll even at 150 percent: four
            // tiles of 123 px take 492 of 640, and four rows of 63 px under the 52 px toolbar end
            // near 304 of 480. The containment checks below depend on that.
            Overlay o(horizontal ? QSize(640, 180) : QSize(320, 480));
            o.model.set_settings(settings_with([&](auto& s) { s.alignment = right ? storage::Alignment::Right : storage::Alignment::Left; }));
            o.model.set_view_options({.only_speaking = only_speaking, .horizontal = horizontal, .size = std::uint8_t(size),
                                      .hide_me = hide_me, .reduce_motion = reduce});
            o.model.set_state(four());
            o.advance(2'000);  // the quiet ones are gone

            std::vector<std::string> expected = only_speaking ? std::vector<std::string>{"1"}
                                                              : std::vector<std::string>{"1", "2", "3", "me"};
            // Under only speaking the silent own row is already missing, so popping again would
            // wrongly drop Ana.
            if (hide_me && !only_speaking) expected.pop_back();
            EXPECT_EQ(o.view.drawn_ids(), expected) << what;

            // The pixel figures below are those at 100 percent. An avatar of 36 becomes 27 at 75
            // percent and 54 at 150; the tolerance of 1 takes up rounding, as in 82 * 0.75 = 61.5.
            const double s = size / 100.0;
            const int w = o.view.width();
            std::optional<QRect> previous;
            for (const std::string& id : o.view.drawn_ids()) {
                const QRect avatar = o.view.avatar_rect(id), pill = o.view.pill_rect(id);
                EXPECT_NEAR(avatar.width(), 36 * s, 1) << what;
                EXPECT_TRUE(o.view.rect().contains(avatar)) << what << " " << id;
                EXPECT_TRUE(o.view.rect().contains(pill)) << what << " " << id;
                if (horizontal) {
                    // QRect::bottom() is the last row of pixels inside the rectangle, so strictly
                    // greater means the two don't share a single pixel row.
                    EXPECT_GT(pill.top(), avatar.bottom()) << what << ": the name below the avatar";
                    if (previous) {
                        EXPECT_EQ(avatar.top(), previous->top()) << what;
                        EXPECT_NEAR(std::abs(avatar.left() - previous->left()), 82 * s, 1) << what;
                        // Compares two truths: right-aligned, every next tile must lie to the left
                        // of the one before; left-aligned, it must not.
                        EXPECT_EQ(avatar.left() < previous->left(), right) << what << ": grows from its side";
                    }
                } else {
                    if (right) {
                        // QRect::right() is left + width - 1, hence the + 1. In a 320 px window at
                        // 100 percent the avatar ends at 320 - 6 - 8 = 306; the extra 6 px are
                        // kept free on this side only, as the left-hand check has no such term.
                        EXPECT_NEAR(avatar.right() + 1, w - 6 - 8 * s, 1) << what << ": flush right";
                        EXPECT_LT(pill.right(), avatar.left()) << what;
                    } else {
                        EXPECT_NEAR(avatar.left(), 8 * s, 1) << what;
                        EXPECT_GT(pill.left(), avatar.right()) << what;
                    }
                    if (previous) {
                        // Rows are 42 px apart at 100 percent, that is the 36 px avatar and 6 px
                        // between one and the next.
                        EXPECT_NEAR(avatar.top() - previous->top(), 42 * s, 1) << what;
                    }
                }
                previous = avatar;
            }
        }
}

// Cases in which every pair of values of any two factors appears at least
// once (not every combination): each new case takes, factor by factor, the
// value that covers the most pairs still open.
std::vector<std::vector<int>> pairwise(const std::vector<int>& counts) {
    // Greedy: fill a set with the pairs to cover, then build cases until it is empty. Fewer than
    // two factors make no pairs and so give no cases.
    const std::size_t n = counts.size();
    // An entry is {factor a, value of a, factor b, value of b} with a < b. Lookups and erasures
    // below must keep that order, or they miss the entry and the loop never ends.
    std::set<std::array<int, 4>> open;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            for (int va = 0; va < counts[a]; ++va)
                for (int vb = 0; vb < counts[b]; ++vb) open.insert({int(a), va, int(b), vb});
    std::vector<std::vector<int>> cases;
    // A pass closes at least one pair: the first factor that still has open pairs picks a value
    // with one, and the later factor of such a pair then gains a whole point by closing it. This
    // holds while the look-ahead sum stays below 1.
    while (!open.empty()) {
        std::vector<int> pick;
        for (std::size_t a = 0; a < n; ++a) {
            int best = 0;
            double best_gain = -1;
            for (int va = 0; va < counts[a]; ++va) {
                // A pair closed with a factor already picked counts 1; a pair that a later factor
                // could still close counts 0.01, enough to break ties. With the counts used here
                // the first factor looks ahead to 22 later values, at most 0.22, so the look-ahead
                // can't outweigh a real pair.
                double gain = 0;
                for (std::size_t b = 0; b < pick.size(); ++b) gain += open.contains({int(b), pick[b], int(a), va});
                for (std::size_t c = a + 1; c < n; ++c)
                    for (int vc = 0; vc < counts[c]; ++vc) gain += open.contains({int(a), va, int(c), vc}) ? 0.01 : 0;
                // Strictly greater, so on a tie the lowest value stays. Starting from -1 lets
                // value 0 be taken even when it gains nothing, which keeps the cases the same from
                // run to run.
                if (gain > best_gain) best = va, best_gain = gain;
            }
            pick.push_back(best);
        }
        // Strikes out what this case covers. Pairs closed by earlier cases are simply not found,
        // which is harmless.
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b) open.erase({int(a), pick[a], int(b), pick[b]});
        cases.push_back(pick);
    }
    return cases;
}

// Every option against what a person sees: each row in sight lies inside the
// window and against the side it is aligned to; a scroll bar keeps clear of
// the resize grips along the edges; a name that fits is shown whole and a cut
// one has its whole name as its tooltip; the own row is left out when asked;
// the reduced look is taken when the option or the desktop asks for it.
TEST(OverlayLayouts, EveryPairOfOptionValuesKeepsRowsInSightWholeAndClearOfTheGrips) {
    constexpr int grip = 6;
    const std::string long_name = "Bartholomew Longname-Fitzgerald the Third";
    // Everyone speaks, so only speaking hides nobody and the own row's presence depends on HideMe
    // alone.
    std::vector<OverlayUser> users{member("101", "Ana", {.speaking = true}), member("102", long_name, {.speaking = true}),
                                   member("103", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD8\xA8\xD8\xAF \xD8\xA7\xD9\x84\xD8\xB1\xD8\xAD\xD9\x85\xD9\x86",
                                          {.speaking = true}),
                                   member("104", "Me", {.speaking = true})};
    // Ids 110 to 121 bring the crew to 16, more than fits in sight: even at 75 percent, 16 rows of
    // 31.5 px need 504 px where the list has 308. The scroll bar is therefore needed in the list
    // cases.
    for (int i = 1; i <= 12; ++i) users.push_back(member(std::to_string(109 + i), "Player " + std::to_string(i), {.speaking = true}));
    OverlayState state = in_channel(users, "1", "Squad");
    state.me_id = "104";

    // The order must match the counts passed to pairwise() below, since these names index into
    // each case. Size is the fourth and the only one with four values; a new factor needs an entry
    // in both places.
    enum Factor { Right, OnlySpeaking, Horizontal, Size, HideMe, Pinned, ClickThrough, KeepNames, Opacity, Desktop, Option };
    const int sizes[] = {75, 100, 125, 150};
    // Trying everything would take 2^10 * 4 = 4,096 overlays. Pairs need far fewer, though at
    // least 8, as Size with any other factor already has 4 * 2 pairs.
    const auto cases = pairwise({2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2});
    for (const std::vector<int>& c : cases) {
        std::string what;
        // A failure is labelled by its value indexes in factor order, so a 2 as the fourth digit
        // means 125 percent.
        for (int v : c) what += std::to_string(v);
        const int size = sizes[c[Size]];
        const double s = size / 100.0;
        // As the program sizes the window for the layout.
        Overlay o(c[Horizontal] ? QSize(560, 150 * size / 100) : QSize(480, 360));
        o.model.set_settings(settings_with([&](auto& st) {
            st.alignment = c[Right] ? storage::Alignment::Right : storage::Alignment::Left;
            st.pinned = c[Pinned];
            st.click_through = c[ClickThrough];
            st.keep_names_visible = c[KeepNames];
            st.opacity = c[Opacity] ? 40 : 100;
        }));
        o.model.set_view_options({.only_speaking = bool(c[OnlySpeaking]), .horizontal = bool(c[Horizontal]),
                                  .size = std::uint8_t(size), .hide_me = bool(c[HideMe]), .reduce_motion = bool(c[Option])});
        o.model.set_desktop_reduce_motion(c[Desktop]);
        o.model.set_state(state);
        o.advance(400);
        // Either source is enough: the user's option or the desktop's setting.
        EXPECT_EQ(o.model.reduce_motion(), c[Desktop] || c[Option]) << what;

        const std::vector<std::string> ids = o.view.drawn_ids();
        EXPECT_EQ(std::find(ids.begin(), ids.end(), "104") != ids.end(), !c[HideMe]) << what;
        // The list: below the toolbar, clear of the grip on its far edge.
        const QRect window = o.view.rect();
        // A strip scrolls sideways and gives up its bottom edge, a list its right edge. For the
        // 480 by 360 window that leaves 474 by 308 px starting at y = 52.
        const QRect list = c[Horizontal] ? QRect(0, 52, window.width(), window.height() - 52 - grip)
                                         : QRect(0, 52, window.width() - grip, window.height() - 52);
        int in_sight = 0;
        bool first = true;
        const QFontMetricsF fm(overlay_parts::pill_font(c[Horizontal]));
        for (const std::string& id : ids) {
            const QRect avatar = o.view.avatar_rect(id), pill = o.view.pill_rect(id);
            // A strip's tile is the row itself; of a list row, its avatar and pill are what shows.
            const QRect both = c[Horizontal] ? o.view.row_rect(id) : avatar.united(pill);
            // Rows cut off by the end of the list are skipped, with one pixel of slack for
            // rounding. Because of this skip, in_sight has to be checked after the loop, or a view
            // with no whole row would pass without testing anything.
            if (!list.adjusted(-1, -1, 1, 1).contains(both)) continue;
            ++in_sight;
            // The tooltip carries the whole name, so it serves both as the text to measure and as
            // the value to compare with shown_name().
            const QString name = o.view.tooltip_at(pill.center());
            EXPECT_TRUE(window.contains(both)) << what << " " << id;
            // The name's room: the pill less its padding (no marks or hint here: nothing is hovered).
            const double room = pill.width() / s - 2 * (c[Horizontal] ? look::tile_pill_pad_x : look::pill_pad_x);
            // The font is measured unscaled, so the pill's width was divided by the scale first:
            // 60 px at 150 percent count as 40. The 1.5 allows for rounding in that step.
            const bool cut = fm.horizontalAdvance(name) > room + 1.5;
            if (name == "Ana" || name.startsWith("Player")) {
                EXPECT_FALSE(cut) << what << ": " << name.toStdString() << " fits";
            }
            EXPECT_EQ(name, shown_name(*std::find_if(users.begin(), users.end(), [&](const auto& u) { return u.id == id; })))
                << what << ": the whole name as its tooltip";
            // Against the aligned side: every row of the list, the first tile of the strip.
            if (!c[Horizontal] || first) {
                // Distance from the window's edge to the nearest pixel of the row. At 150 percent
                // the limit is 6 + 12 + 4 = 22 px; it has to include the grip because
                // right-aligned list rows stop short of it.
                const int gap = c[Right] ? window.width() - 1 - both.right() : both.left();
                EXPECT_LT(gap, grip + 8 * s + 4) << what << " " << id << " from its side";
            }
            // Only a strip uses this: its later tiles stand further from the side by design, so
            // just the first one in sight is measured.
            first = false;
        }
        EXPECT_GT(in_sight, 0) << what;
        // A list that scrolls keeps its scroll bar clear of the grip on its edge.
        const QImage shot = o.shot();
        const QRect grip_strip = c[Horizontal] ? QRect(0, window.height() - grip, window.width(), grip)
                                               : QRect(window.width() - grip, 52, grip, window.height() - 52);
        // The scroll bar is recognised by its near-white colour, the same one
        // ALongListScrollsUnderTheToolbar counts to find the thumb.
        EXPECT_EQ(count_near(shot, grip_strip, QColor(255, 255, 255), 60), 0) << what << ": nothing drawn on the grip";
    }
}

TEST(OverlayLayouts, OpacityFadesEverythingButKeptNames) {
    struct Case {
        int opacity;
        bool pinned, click_through, keep_names;
        double toolbar, pill;
    };
    // The last two columns are the expected factors. The toolbar takes the opacity times 0.92 when
    // pinned (0.2 * 0.92 = 0.184) or times 0.78 when click-through (0.156). With both set it stays
    // 0.156, so click-through wins and the two don't multiply. The pill takes the plain opacity,
    // or 1 when names are kept.
    const Case cases[] = {
        {100, false, false, false, 1, 1},         {20, false, false, false, 0.2, 0.2},
        {20, true, false, false, 0.184, 0.2},     {20, false, true, false, 0.156, 0.2},
        {20, true, true, false, 0.156, 0.2},      {20, false, false, true, 0.2, 1},
        {60, true, false, true, 0.552, 1},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.model.set_settings(settings_with([&](auto& s) {
            s.opacity = std::uint8_t(c.opacity);
            s.pinned = c.pinned;
            s.click_through = c.click_through;
            s.keep_names_visible = c.keep_names;
        }));
        o.model.set_state(in_channel({member("1", "Ana")}));
        const QImage shot = o.shot();
        const QRect pill = o.view.pill_rect("1");
        // A point in the middle of the toolbar. 0xe6 is its alpha at full opacity, so pinned at 20
        // percent it should be about 230 * 0.184 = 42.
        EXPECT_NEAR(shot.pixelColor(160, 10).alpha(), 0xe6 * c.toolbar, 2) << c.opacity << c.pinned << c.click_through;
        // Close to the pill's left edge, to read its background and not a letter. 0xe0 is that
        // background's full alpha: at 20 percent about 45, with names kept 224 again.
        EXPECT_NEAR(shot.pixelColor(pill.left() + 4, pill.top() + 2).alpha(), 0xe0 * c.pill, 2) << c.opacity << c.keep_names;
        // The avatar's disc fades with the rest, kept names or not.
        const QRect avatar = o.view.avatar_rect("1");
        // Ten pixels left of the centre is still well inside the disc, whose radius is 18. The
        // disc is opaque at full opacity, so 20 percent gives 51.
        EXPECT_NEAR(shot.pixelColor(avatar.center() - QPoint(10, 0)).alpha(), 255 * c.opacity / 100.0, 2) << c.opacity;
    }

    // The empty panel too.
    for (int opacity : {100, 20}) {
        // With settings but no state there is no channel, which is when the panel is shown.
        Overlay o;
        o.model.set_settings(settings_with([&](auto& s) { s.opacity = std::uint8_t(opacity); }));
        const QRect panel = o.view.part_rect(OverlayPart::EmptyPanel);
        EXPECT_NEAR(o.shot().pixelColor(panel.left() + 4, panel.center().y()).alpha(), 0xe0 * opacity / 100.0, 2) << opacity;
    }
}

// A name of one letter and 5,000 combining marks piles them far above and
// below its line: each name is drawn only inside its own pill, and a letter
// disc keeps its few marks on the disc.
TEST(OverlayLayouts, ANamePiledWithMarksDrawsNothingOverOtherRows) {
    std::string tall = "Z";
    for (int i = 0; i < 2500; ++i) tall += "\xCC\x81\xCC\x96";  // U+0301 U+0316
    // Only the second member's name, id 202, differs between two crews, so a change in another row
    // must come from that name.
    const auto crew = [](const std::string& second) {
        std::vector<OverlayUser> users;
        for (int i = 0; i < 8; ++i) users.push_back(member(std::to_string(201 + i), i == 1 ? second : "Member " + std::to_string(i)));
        return in_channel(users);
    };
    // Once with pictures, where the name shows only in the pill, and once with none, where the
    // avatar is a disc with a letter taken from the name as well.
    for (bool letters : {false, true}) {
        Overlay o;
        o.model.set_view_options({.reduce_motion = true});
        if (!letters) {
            // Pictures for everyone, so only the names differ.
            for (int i = 0; i < 8; ++i)
                o.network.pictures[avatar_url(member(std::to_string(201 + i), "x")).toString()] = picture_bytes(Qt::darkCyan, "png");
        }
        o.model.set_state(crew("Bbb"));
        // Both shots must be taken with the avatars in their final form, or a late reply would
        // change the neighbours' pixels. Addresses missing from the table get a 404, so with
        // letters the end to wait for is failed() and not loaded().
        ASSERT_TRUE(wait_until([&] {
            for (int i = 0; i < 8; ++i) {
                const OverlayUser u = member(std::to_string(201 + i), "x");
                if (letters ? !o.avatars.failed(u) : !o.avatars.loaded(u)) return false;
            }
            return true;
        }));
        const QImage plain = o.shot();
        const int height = o.view.row_rect("202").height();
        o.model.set_state(crew(tall));
        const QImage piled = o.shot();
        for (const char* id : {"201", "203", "204", "205"}) {
            // Widened by 8 px on both sides so that marks spilling past a row's ends are caught
            // too.
            const QRect row = o.view.row_rect(id).adjusted(-8, 0, 8, 0);
            EXPECT_EQ(plain.copy(row), piled.copy(row)) << id << (letters ? " with letters" : "");
        }
        EXPECT_EQ(o.view.row_rect("202").height(), height) << "the row keeps its height";
    }
}

TEST(OverlayLayouts, LongAndRightToLeftNamesAreCutWithTheirTooltips) {
    const std::string long_name(80, 'W');
    const std::string hebrew = "\xD7\xA9\xD7\xA8\xD7\x94 \xD7\x9B\xD7\x94\xD7\x9F";
    for (bool right : {false, true}) {
        Overlay o;
        o.model.set_settings(settings_with([&](auto& s) { s.alignment = right ? storage::Alignment::Right : storage::Alignment::Left; }));
        o.model.set_state(in_channel({member("1", long_name), member("2", hebrew, {.muted = true}),
                                      member("3", "Cid", {.deafened = true, .server_muted = true})},
                                     "1", std::string(200, 'C')));
        const QRect row = o.view.row_rect("1"), pill = o.view.pill_rect("1");
        // The pill has reached its limit, the row less 48 px, and the 80 wide letters have to fit
        // into that.
        EXPECT_EQ(pill.width(), row.width() - 48) << "a long name ends in an ellipsis instead of widening the pill";
        EXPECT_EQ(o.view.tooltip_at(pill.center()), QString::fromStdString(long_name));
        EXPECT_EQ(o.view.tooltip_at(o.view.pill_rect("2").topLeft() + QPoint(10, 8)).isEmpty(), false);
        // The 200-letter channel name has to be cut as well: it must stay inside the title and not
        // push the settings button out of the toolbar.
        EXPECT_TRUE(o.view.part_rect(OverlayPart::Title).contains(o.view.part_rect(OverlayPart::ChannelName)));
        EXPECT_TRUE(o.view.part_rect(OverlayPart::Toolbar).contains(o.view.part_rect(OverlayPart::Settings)));

        // The status icons' own tooltips; the name's elsewhere in the pill.
        const QRect cid = o.view.pill_rect("3");
        std::set<QString> tips;
        // Asks for the tooltip at every pixel column along the pill's middle. The set then holds
        // exactly the distinct tips a pointer could meet there, so a missing icon or an extra one
        // fails the comparison.
        for (int x = cid.left(); x <= cid.right(); ++x) tips.insert(o.view.tooltip_at(QPointF(x, cid.center().y())));
        tips.erase(QString());  // the pill's very edge
        EXPECT_EQ(tips, (std::set<QString>{"Cid", "Server muted", "Deafened"})) << right;
        // The microphone, then the headphones; a mark the server imposed in the danger colour.
        const QImage shot = o.shot();
        std::vector<QString> order;
        std::map<QString, int> danger;
        // The same walk, now using the tips to tell which icon a column belongs to, so no icon
        // position has to be written down here.
        for (int x = cid.left(); x <= cid.right(); ++x) {
            const QString tip = o.view.tooltip_at(QPointF(x, cid.center().y()));
            if (tip == "Server muted" || tip == "Deafened") {
                // An icon spans many columns but is noted once, when the tip changes. Were the
                // icons mixed up or split, a tip would appear again and the order check would
                // fail.
                if (order.empty() || order.back() != tip) order.push_back(tip);
                // Counts danger-coloured pixels in this one column and adds them to the icon the
                // column belongs to.
                danger[tip] += count_near(shot, QRect(x, cid.top(), 1, cid.height()), look::danger, 40);
            }
        }
        EXPECT_EQ(order, (std::vector<QString>{"Server muted", "Deafened"})) << right;
        // Cid was muted by the server but deafened himself, so only the first mark may have the
        // danger colour.
        EXPECT_GT(danger["Server muted"], 10) << right;
        EXPECT_EQ(danger["Deafened"], 0) << right;
        const QRect hebrew_pill = o.view.pill_rect("2");
        tips.clear();
        for (int x = hebrew_pill.left(); x <= hebrew_pill.right(); ++x)
            tips.insert(o.view.tooltip_at(QPointF(x, hebrew_pill.center().y())));
        tips.erase(QString());
        EXPECT_EQ(tips, (std::set<QString>{QString::fromStdString(hebrew), "Muted"})) << right;
    }
}

TEST(OverlayLayouts, TransitionsRunOnlyWhileNeededAndKeepStillUnderReduceMotion) {
    enum class Reduced { No, ByTheOption, ByTheDesktop };
    // Both ways of asking for less motion must behave alike, so they share the expectations marked
    // by reduce.
    for (Reduced how : {Reduced::No, Reduced::ByTheOption, Reduced::ByTheDesktop}) {
        const bool reduce = how != Reduced::No;
        Overlay o;
        o.model.set_view_options({.only_speaking = true, .reduce_motion = how == Reduced::ByTheOption});
        o.model.set_desktop_reduce_motion(how == Reduced::ByTheDesktop);
        OverlayState s = in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben", {.speaking = true})});
        o.model.set_state(s);
        // Members present in the first state simply appear; nothing runs for them.
        EXPECT_FALSE(o.view.animating());

        // Ben stops: his row fades a moment later, then gives up its place.
        s.users[1].speaking = false;
        o.model.set_state(s);
        o.advance(1'500);
        // After 1.5 s Ben is in the middle of his fade and still drawn. Under Reduce motion he has
        // already gone in one step. By 2 s both cases look the same.
        EXPECT_EQ(o.view.animating(), !reduce);
        EXPECT_EQ(o.view.drawn_ids().size(), reduce ? 1u : 2u);
        o.advance(500);
        EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"1"});
        EXPECT_FALSE(o.view.animating());

        // The hover nudge and the sheen; none under Reduce motion.
        const QRect at_rest = o.view.pill_rect("1");
        hover(o.view, at_rest.center());
        EXPECT_EQ(o.view.animating(), !reduce);
        o.advance(200);
        // The nudge is complete after 200 ms and has moved the pill 3 px to the right, while the
        // sheen goes on and has ended by 800 ms.
        EXPECT_EQ(o.view.pill_rect("1").left() - at_rest.left(), reduce ? 0 : 3);
        EXPECT_EQ(o.view.animating(), !reduce) << "the sheen still runs";
        o.advance(600);
        EXPECT_FALSE(o.view.animating());
        // A point far below the only row, so the pointer has left it and the pill must come back
        // to exactly where it was.
        hover(o.view, QPoint(300, 400));
        o.advance(200);
        EXPECT_EQ(o.view.pill_rect("1"), at_rest);

        // A leaving row's last fade runs whatever the option says.
        s.users.erase(s.users.begin());
        o.model.set_state(s);
        // A row of someone who left stays for a minute. The clock now stands at the start of its
        // fade, which is over 320 ms later.
        o.advance(60'000);
        EXPECT_TRUE(o.view.animating()) << reduce;
        o.advance(320);
        EXPECT_TRUE(o.view.drawn_ids().empty());
    }
}

TEST(OverlayLayouts, UnderReduceMotionALeavingRowStillFadesInEveryLayout) {
    for (bool by_desktop : {false, true})
        for (const storage::ViewOptions& layout : {storage::ViewOptions{}, storage::ViewOptions{.only_speaking = true},
                                                   storage::ViewOptions{.horizontal = true}}) {
            const std::string what = std::string(by_desktop ? "desktop" : "option") + (layout.only_speaking ? " only speaking" : "") +
                                     (layout.horizontal ? " horizontal" : "");
            Overlay o(layout.horizontal ? QSize(560, 150) : QSize(320, 480));
            storage::ViewOptions options = layout;
            // Exactly one of the two sources is on in each round, so each is shown to be enough by
            // itself.
            options.reduce_motion = !by_desktop;
            o.model.set_view_options(options);
            o.model.set_desktop_reduce_motion(by_desktop);
            OverlayState s = in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben", {.speaking = true})});
            o.model.set_state(s);
            s.users.pop_back();
            o.model.set_state(s);
            o.advance(60'000);
            // Read before the fade starts, as a fixed place to sample the pill's background three
            // times.
            const QRect pill = o.view.pill_rect("2");
            const int before = o.shot().pixelColor(pill.left() + 4, pill.center().y()).alpha();
            o.advance(140);
            EXPECT_TRUE(o.view.animating()) << what;
            const int half = o.shot().pixelColor(pill.left() + 4, pill.center().y()).alpha();
            // The 140 ms are a little under half of the fade, so the alpha must lie between a
            // quarter and three quarters of what it was: from 224, between 56 and 168. A row that
            // vanished at once or did not fade would fall outside.
            EXPECT_LT(half, before * 3 / 4) << what;
            EXPECT_GT(half, before / 4) << what;
            // 140 + 180 = 320 ms, the whole length of the fade.
            o.advance(180);
            EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"1"}) << what;
        }
}

TEST(OverlayLayouts, OnlySpeakingShowsNewcomersAndEveryoneOnceTurnedOff) {
    Overlay o;
    o.model.set_view_options({.only_speaking = true});
    OverlayState s = in_channel({member("1", "Ana", {.speaking = true}), member("2", "Ben"), member("3", "Cid")});
    o.model.set_state(s);
    EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"1"});
    // A newcomer's join mark shows though they are silent.
    s.users.push_back(member("4", "Eve"));
    // Eve is new compared with the state before, whereas Ben and Cid were there from the first
    // state and get no join mark.
    o.model.set_state(s);
    EXPECT_EQ(o.view.drawn_ids(), (std::vector<std::string>{"1", "4"}));
    // The state is not sent again: the model must have kept the silent members and bring them back
    // in the channel's order.
    o.model.set_view_options({});
    o.advance(500);
    EXPECT_EQ(o.view.drawn_ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A very large channel: the rows in sight are the first members, in order;
// scrolled to its end, the last ones; a speaking mark far down shows; only
// speaking brings a speaker from far down into sight.
TEST(OverlayLayouts, TenThousandMembersScrollToTheEndAndShowTheirMarks) {
    std::vector<OverlayUser> many;
    // Ids run from 200000 to 209999, so an id less 200,000 is the member's place in the channel.
    for (int i = 0; i < 10'000; ++i) many.push_back(member(std::to_string(200'000 + i), "Member " + std::to_string(i)));
    for (bool horizontal : {false, true}) {
        Overlay o(horizontal ? QSize(560, 150) : QSize(320, 480));
        o.model.set_view_options({.horizontal = horizontal, .reduce_motion = true});
        o.model.set_state(in_channel(many));
        // The members under the pointer along the list, in order.
        const auto in_sight = [&] {
            std::vector<int> out;
            // Steps of 6 px can't jump over a 36 px avatar. The fixed coordinate runs through the
            // avatars: 26 is the left margin of 8 plus half an avatar.
            for (int along = 0; along < (horizontal ? 560 : 480); along += 6) {
                const OverlayHit h = o.view.hit(horizontal ? QPointF(along, 77) : QPointF(26, along));
                // Several steps land on the same avatar, so a member is added only when it differs
                // from the last one. The part is tested first because only then is the id sure to
                // be a number to parse.
                if (h.part == OverlayPart::Avatar && (out.empty() || out.back() != std::stoi(h.user_id) - 200'000))
                    out.push_back(std::stoi(h.user_id) - 200'000);
            }
            return out;
        };
        std::vector<int> seen = in_sight();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), int(seen.size()) - 1) << "in order, none missing";
        // A list has 480 - 52 = 428 px, room for ten rows of 42; a strip has 560 px, room for six
        // tiles of 82. The bounds leave a little slack.
        EXPECT_GE(seen.size(), horizontal ? 6u : 9u) << "the list's length is filled";

        std::vector<OverlayUser> speaking = many;
        speaking[2].speaking = true;
        o.model.set_state(in_channel(speaking));
        // The area reaches 3 px beyond the avatar so that a mark drawn around it is counted.
        EXPECT_GT(count_near(o.shot(), o.view.avatar_rect("200002").adjusted(-3, -3, 3, 3), look::accent, 30), 40);

        // A wheel notch is 120 units, so this is 100,000 notches down. At the 40 px a notch found
        // in the next test that is 4,000,000 px, far more than the list's 420,000, so the view
        // must stop at the end by itself.
        QWheelEvent wheel(QPointF(100, 100), o.view.mapToGlobal(QPointF(100, 100)), {}, {0, -120 * 100'000}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&o.view, &wheel);
        seen = in_sight();
        ASSERT_FALSE(seen.empty()) << horizontal;
        EXPECT_EQ(seen.back(), 9'999) << horizontal;
        // With ten members in sight the first must be 9,990: the end is as gapless as the start.
        EXPECT_EQ(seen.front(), 10'000 - int(seen.size())) << horizontal;
    }

    Overlay o;
    o.model.set_view_options({.only_speaking = true});
    many[7'000].speaking = true;
    o.model.set_state(in_channel(many));
    EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{"207000"});
    // With one row left the list has to lay it out at the top and not at the place the speaker has
    // among ten thousand.
    EXPECT_TRUE(QRect(0, 52, 320 - 6, 480 - 52).contains(o.view.avatar_rect("207000")));
}

TEST(OverlayLayouts, ALongListScrollsUnderTheToolbar) {
    Overlay o;
    std::vector<OverlayUser> users;
    for (int i = 0; i < 30; ++i) users.push_back(member(std::to_string(100 + i), "Member " + std::to_string(i)));
    o.model.set_state(in_channel(users));
    const QRect first = o.view.avatar_rect("100");
    // Where the scroll bar belongs: 8 px wide, just inside the 6 px grip, and near the top while
    // the list is unscrolled.
    const QRect thumb(o.view.width() - 6 - 8, 60, 8, 40);
    EXPECT_GT(count_near(o.shot(), thumb, QColor(255, 255, 255), 60), 100) << "the scroll bar's thumb";
    QWheelEvent wheel(QPointF(100, 300), o.view.mapToGlobal(QPointF(100, 300)), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&o.view, &wheel);
    // 240 units are two notches of 40 px each.
    EXPECT_EQ(o.view.avatar_rect("100").top(), first.top() - 80);
    // Two rows are 84 px and the list moved 80, so member 102's avatar now sits 4 px below where
    // the first one was, and the old centre still hits it.
    EXPECT_EQ(o.view.hit(first.center()).user_id, "102") << "two rows on";
    EXPECT_EQ(o.view.hit(QPointF(first.center().x(), 30)).user_id, "") << "rows scroll under the toolbar, not over it";
    // Never past the last row.
    for (int i = 0; i < 20; ++i) QApplication::sendEvent(&o.view, &wheel);
    // The list ends 15 px below the last avatar: 3 px, half of the 6 by which a row is taller than
    // its avatar, and 12 px of room. The + 1 turns QRect::bottom() into the edge just past it.
    EXPECT_EQ(o.view.avatar_rect("129").bottom() + 1 + 3 + 12, o.view.height());
}

TEST(OverlayLayouts, DefaultsBeforeSettingsAndOnlyWhileInAVoiceChannel) {
    Overlay o;
    // Before any settings: unpinned, not click-through, opaque, left-aligned;
    // a pin change then has nothing to change.
    EXPECT_EQ(o.model.look(), OverlayLook{});
    // Without settings there is nothing to hold the pin, so the call is dropped and not remembered
    // for later.
    o.model.set_pinned(true);
    EXPECT_FALSE(o.model.look().pinned);
    o.model.set_settings(settings_with([](auto&) {}));
    o.model.set_pinned(true);
    EXPECT_TRUE(o.model.look().pinned);

    // By default the window is wanted even outside a channel; only_in_voice makes it wait for a
    // state that has one.
    EXPECT_TRUE(o.model.window_wanted());
    o.model.set_view_options({.only_in_voice = true});
    EXPECT_FALSE(o.model.window_wanted());
    o.model.set_state(in_channel({member("1", "Ana")}));
    EXPECT_TRUE(o.model.window_wanted());
}

}  // namespace
}  // namespace parlo::ui::views

// A channel of thousands on the overlay: only the rows on the window and
// near it are laid out, wherever the list is scrolled, and a member far
// down who speaks in the only-speaking layout comes to the top.
#include "fixture.hpp"
#include "ui/views/look.hpp"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace parlo::ui::views {
namespace {

using namespace testing;

constexpr int members = 10'000;
constexpr int row_height = 42, first_avatar_top = 59;

std::string id_of(int i) { return std::to_string(100'000 + i); }

std::vector<OverlayUser> crowd() {
    std::vector<OverlayUser> users;
    users.reserve(members);
    for (int i = 0; i < members; ++i) users.push_back(member(id_of(i), "Member " + std::to_string(i)));
    return users;
}

void scroll_by(QWidget& view, int pixels) {
    QWheelEvent wheel(QPointF(100, 300), view.mapToGlobal(QPointF(100, 300)), {}, {0, -pixels * 3}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
}

// The rows laid out, as screen readers hear them (the toolbar's five items left out).
std::size_t rows_laid_out(const OverlayView& view) { return view.accessible_items().size() - 5; }

TEST(BigChannel, OnlyTheRowsOnTheWindowAreLaidOut) {
    Overlay o;
    std::vector<OverlayUser> users = crowd();
    o.model.set_state(in_channel(users));
    EXPECT_LT(rows_laid_out(o.view), 40u) << "a few windows' worth of rows";
    EXPECT_EQ(o.view.drawn_ids().size(), std::size_t(members)) << "though every row is there to scroll to";
    EXPECT_EQ(o.view.avatar_rect(id_of(0)).top(), first_avatar_top);

    // Far down the list, each row where the rows before it put it.
    scroll_by(o.view, 6'000 * row_height);
    EXPECT_LT(rows_laid_out(o.view), 40u);
    EXPECT_EQ(o.view.avatar_rect(id_of(6'000)).top(), first_avatar_top);
    EXPECT_EQ(o.view.hit(QPointF(20, first_avatar_top + 3 * row_height + 10)).user_id, id_of(6'003));
    EXPECT_TRUE(o.view.avatar_rect(id_of(0)).isEmpty()) << "rows far above are not laid out";
    EXPECT_FALSE(o.view.input_region().contains(QPoint(20, 50))) << "a row under the toolbar takes no input";
    EXPECT_TRUE(o.view.input_region().contains(o.view.avatar_rect(id_of(6'000)).center()));

    // A mark there draws its ring, and leaves the input region as it was
    // (the window's shape is not sent again for it).
    const QRegion input = o.view.input_region();
    users[6'001].speaking = true;
    o.model.set_state(in_channel(users));
    EXPECT_GT(count_near(o.shot(), o.view.avatar_rect(id_of(6'001)).adjusted(-3, -3, 3, 3), look::accent, 30), 40);
    EXPECT_EQ(o.view.input_region(), input);
}

TEST(BigChannel, AMemberFarDownWhoSpeaksComesToTheTopOfTheOnlySpeakingLayout) {
    Overlay o;
    o.model.set_view_options({.only_speaking = true});
    std::vector<OverlayUser> users = crowd();
    o.model.set_state(in_channel(users));
    EXPECT_TRUE(o.view.drawn_ids().empty());
    EXPECT_EQ(rows_laid_out(o.view), 0u);
    EXPECT_TRUE(o.view.part_rect(OverlayPart::EmptyPanel).isEmpty()) << "quiet rows are rows all the same";

    users[7'000].speaking = true;
    o.model.set_state(in_channel(users));
    EXPECT_EQ(o.view.drawn_ids(), std::vector<std::string>{id_of(7'000)}) << "at once, not fading in";
    EXPECT_EQ(o.view.avatar_rect(id_of(7'000)).top(), first_avatar_top);
    EXPECT_FALSE(o.view.animating());
    EXPECT_GT(count_near(o.shot(), o.view.avatar_rect(id_of(7'000)).adjusted(-3, -3, 3, 3), look::accent, 30), 40);

    // Stopping, the row fades a moment later and gives its place up.
    users[7'000].speaking = false;
    o.model.set_state(in_channel(users));
    o.advance(1'500);
    o.advance(600);
    EXPECT_TRUE(o.view.drawn_ids().empty());
    o.advance(16);
    EXPECT_TRUE(o.view.avatar_rect(id_of(7'000)).isEmpty()) << "a row gone quiet is laid out no more";
}

}  // namespace
}  // namespace parlo::ui::views

// The user card: when a right-click opens it, where it goes, what it offers,
// the volume slider and its sender, the profile, and what closes it.
#include "fixture.hpp"
#include "ui/views/avatar_address.hpp"
#include "ui/views/look.hpp"
#include "ui/views/user_card.hpp"
#include "ui/views/volume_curve.hpp"
#include "ui/views/volume_sender.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QGraphicsEffect>
#include <QSlider>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace parlo::ui::views {
namespace {

using namespace testing;

// Keeps the card's own order, so one comparison checks both which items are offered and where they
// stand.
std::vector<QString> item_texts(const UserCard& card) {
    std::vector<QString> out;
    for (CardItem* i : card.items()) out.push_back(i->text());
    return out;
}

// The state most card tests start from. Tests rely on its details: Ben's volume of 200 puts his
// slider at its top end, Ana has none set here and her slider starts at 100, and me_id makes the
// third member the user, whose own card has a single item.
OverlayState three() {
    OverlayState s = in_channel({member("1", "Ana"), member("2", "Ben"), member("me", "You")});
    s.users[1].volume = 200;
    s.me_id = "me";
    return s;
}

// The members cover three kinds of card: another member, the user, and a member who has left the
// channel but whose row is still there to be clicked.
TEST(UserCard, OffersWhatSuitsTheMember) {
    Overlay o;
    o.model.set_state(three());
    // Two states are needed to get a leaving row: the first has to hold Ana before the second can
    // drop her. Starting without her would give no row at all.
    OverlayState left = three();
    left.users.erase(left.users.begin());  // Ana leaves
    o.model.set_state(left);
    struct Case {
        const char* id;
        std::vector<QString> items;
        // The slider position to expect, or -1 where the card has no volume item and the check is
        // skipped.
        int position;
    };
    const Case cases[] = {
        {"2", {"Message", "Open profile", "Volume"}, 200},
        {"me", {"Open profile"}, -1},
        {"1", {"Message", "Open profile"}, -1},  // leaving: no volume
    };
    // Each right-click puts a new card in place of the last one. Ana has to stay the last case,
    // since the checks after the loop read her card and her lit pill.
    for (const Case& c : cases) {
        right_click(o.view, o.view.pill_rect(c.id).center());
        UserCard* card = o.view.card();
        ASSERT_NE(card, nullptr) << c.id;
        EXPECT_EQ(item_texts(*card), c.items) << c.id;
        if (c.position >= 0) {
            EXPECT_EQ(card->slider_position(), c.position);
        }
        // The first item carries a tooltip when it is Message. In the user's own card the sole
        // item is Open profile, which has none, so a list of one item has to go with an empty
        // tooltip.
        EXPECT_EQ(card->items().front()->toolTip().isEmpty(), c.items.size() == 1) << c.id;
    }
    EXPECT_EQ(o.view.card()->accessibleName(), "Options for Ana");
    EXPECT_EQ(QApplication::focusWidget(), o.view.card()) << "the card takes the keyboard";
    // The row whose card is open keeps its pill lit, as under the pointer.
    o.advance(300);
    // Both areas are widened by 2 px to take in an outline drawn around the pill's edge. Ben's
    // pill is the control: not one pixel of the outline colour may show there.
    const QRect pill = o.view.pill_rect("1");
    EXPECT_GT(count_near(o.shot(), pill.adjusted(-2, -2, 2, 2), look::hover_outline, 40), 20);
    EXPECT_EQ(count_near(o.shot(), o.view.pill_rect("2").adjusted(-2, -2, 2, 2), look::hover_outline, 40), 0);
}

TEST(UserCard, ItsHeaderShowsTheMembersPictureNameAndTag) {
    Overlay o;
    o.model.set_view_options({.reduce_motion = true});
    OverlayUser fay = member("106", "Fay");
    fay.username = "fay_user";
    o.model.set_state(in_channel({fay}));
    // The avatar has to have failed for good before the card opens, so that the header is checked
    // with its letter disc and not during a load.
    ASSERT_TRUE(wait_until([&] { return o.avatars.failed(fay); }));
    right_click(o.view, o.view.pill_rect("106").center());
    UserCard* card = o.view.card();
    ASSERT_NE(card, nullptr);
    QWidget* header = card->findChild<QWidget*>(QStringLiteral("cardHeader"));
    ASSERT_NE(header, nullptr);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(header);
    EXPECT_EQ(heard->text(QAccessible::Name), "Fay");
    EXPECT_EQ(heard->text(QAccessible::Description), "@fay_user");
    // No picture loads: the row's letter disc, in its colour.
    const QImage shot = header->grab().toImage();
    // A disc 32 px across covers about 804 pixels (16 × 16 × π). Asking for over 300 in the
    // member's colour leaves room for the letter and the smoothed edge.
    const QRect disc(6, 4, 32, 32);
    EXPECT_GT(count_near(shot, disc, letter_disc(fay).colour, 12), 300);
}

// The window is just 300 px high, so a card opened on the last row can't fit below the pointer and
// has to flip.
TEST(UserCard, PlacedAtThePointerAndKeptInside) {
    Overlay o(QSize(320, 300));
    o.model.set_state(in_channel({member("1", "Ana"), member("2", "Ben"), member("3", "Cid"), member("4", "Dan"), member("5", "Eve")}));
    right_click(o.view, o.view.avatar_rect("1").center());
    UserCard* card = o.view.card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->pos(), o.view.avatar_rect("1").center());
    EXPECT_EQ(card->anchor(), card->pos()) << "growing from its top left corner";

    // Near the bottom right corner: up and to the left, from its bottom right.
    right_click(o.view, QPoint(o.view.pill_rect("5").right() - 2, o.view.pill_rect("5").center().y()));
    card = o.view.card();
    ASSERT_NE(card, nullptr);
    // QRect::bottom() is the last row inside the rectangle, so the true lower edge is bottom() +
    // 1. With a margin of 6 it may reach 294 in this window of 300.
    const QRect g = card->geometry();
    EXPECT_GE(g.left(), 6);
    EXPECT_LE(g.bottom() + 1, 300 - 6);
    EXPECT_EQ(card->anchor().y(), g.bottom() + 1) << "grows from the bottom";
    // Opening the volume section places it again, still inside.
    card->items().back()->click();
    EXPECT_TRUE(card->slider()->isVisible());
    // The geometry is read again here, because g was taken before the volume section made the card
    // taller.
    EXPECT_LE(card->geometry().bottom() + 1, 300 - 6);
    EXPECT_GE(card->geometry().top(), 6);
}

// Follows changes from the slider to the action that sends them: one send is out at a time, later
// values replace each other while it is unanswered, and a pause comes between an answer and the
// next send.
TEST(UserCard, TheVolumeSentIsTheCurvesValueAtAPace) {
    Overlay o;
    std::vector<ActionDone> waiting;
    // The callbacks are kept and not called, so each send stays unanswered until the test calls
    // waiting[i]. The size of the list is thus the number of sends so far.
    o.recorded.volume = [&](double, ActionDone done) { waiting.push_back(std::move(done)); };
    o.model.set_state(three());
    right_click(o.view, o.view.pill_rect("1").center());
    UserCard* card = o.view.card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->slider_position(), 100);
    CardItem* volume = card->items().back();
    QAccessibleInterface* volume_heard = QAccessible::queryAccessibleInterface(volume);
    EXPECT_TRUE(volume_heard->state().expandable);
    EXPECT_FALSE(volume_heard->state().expanded);
    volume->click();
    EXPECT_TRUE(volume->is_open());
    EXPECT_TRUE(volume_heard->state().expanded);
    EXPECT_EQ(QApplication::focusWidget(), card->slider());
    EXPECT_EQ(card->slider()->accessibleName(), "Volume for Ana");
    // Under the slider, inside the card, in the card's quiet text: what Discord does with the change.
    const auto labels = card->findChildren<QLabel*>();
    // The note is picked out by its text among all the labels of the card.
    const auto note = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QString::fromUtf8(volume_note); });
    ASSERT_NE(note, labels.end());
    // The label and the slider may have different parents, so both boxes are mapped into the
    // card's coordinates before they are compared.
    const QRect note_box((*note)->mapTo(card, QPoint(0, 0)), (*note)->size());
    const QRect slider_box(card->slider()->mapTo(card, QPoint(0, 0)), card->slider()->size());
    EXPECT_GE(note_box.top(), slider_box.bottom());
    EXPECT_TRUE(card->rect().contains(note_box));
    EXPECT_EQ((*note)->palette().color(QPalette::WindowText), look::muted);
    EXPECT_EQ((*note)->font().pointSizeF(), look::font(11.5, 400).pointSizeF());

    // A drag across twenty positions while Discord answers slowly: the first,
    // then only the newest after each answer.
    for (int p = 101; p <= 120; ++p) card->slider()->setValue(p);
    EXPECT_EQ(card->slider_position(), 120);
    EXPECT_EQ(card->slider()->accessibleDescription(), "120%");
    EXPECT_EQ(volume->accessibleDescription(), "120%");
    // Of the twenty values only 101 has gone out. The slider and its spoken texts already show
    // 120, which waits for the first answer.
    ASSERT_EQ(waiting.size(), 1u);
    waiting[0](QStringLiteral("Discord didn't answer."));
    EXPECT_EQ(waiting.size(), 1u) << "a short pause follows each answer";
    EXPECT_EQ(card->error(), "Discord didn't answer.");
    EXPECT_EQ(card->slider_position(), 120) << "the slider stays where the user put it";
    // The error did not drop the waiting value: 120 goes out by itself once the pause is over,
    // with no further move of the slider.
    ASSERT_TRUE(wait_until([&] { return waiting.size() == 2; }));
    // Both changes come while the send of 120 is unanswered, so 150 takes the place of 50, and 50
    // is missing from the volumes checked below.
    card->slider()->setValue(50);
    card->slider()->setValue(150);
    waiting[1](std::nullopt);
    EXPECT_EQ(card->error(), std::nullopt) << "a change that goes through clears the error";
    ASSERT_TRUE(wait_until([&] { return waiting.size() == 3; }));
    waiting[2](std::nullopt);
    QCoreApplication::processEvents();
    // The curve's own value goes out, fraction and all.
    EXPECT_EQ(o.recorded.volumes, (std::vector<double>{slider_to_volume(101), slider_to_volume(120), slider_to_volume(150)}));
    // Position 150 is a volume of about 141.25, so a value rounded to a whole number, or the bare
    // slider position, would fail here.
    EXPECT_NEAR(o.recorded.volumes.back(), 141.25, 0.01);
    // This wait also lets the pause after the third answer run out, which the immediate send
    // checked next depends on.
    EXPECT_FALSE(wait_until([&] { return waiting.size() > 3; }, 150)) << "nothing more to send";

    // After a quiet moment the next change goes out at once; an answer that
    // comes after the card closed goes nowhere.
    card->slider()->setValue(50);
    ASSERT_EQ(waiting.size(), 4u);
    EXPECT_NEAR(o.recorded.volumes.back(), 14.36, 0.01);
    key(o.view, Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return o.view.card() == nullptr; }));
    QCoreApplication::processEvents();
    // The card is gone by now, but its callback is still held here. There is no value to compare:
    // the call and the events it may post have to run without reaching the closed card.
    waiting[3](QStringLiteral("Not connected to Discord."));
    QCoreApplication::processEvents();
}

// Ben is used because he has all three items and a slider that starts at 200, where a single step
// down shows up as 199.
TEST(UserCard, ArrowsMoveAroundTheItemsButNotInTheSlider) {
    Overlay o;
    o.model.set_state(three());
    right_click(o.view, o.view.pill_rect("2").center());
    UserCard* card = o.view.card();
    ASSERT_NE(card, nullptr);
    const auto items = card->items();
    // The card itself holds the focus when it opens, so the first Down enters the list at its
    // first item.
    key(o.view, Qt::Key_Down);
    EXPECT_TRUE(items[0]->hasFocus());
    key(o.view, Qt::Key_Up);
    EXPECT_TRUE(items[2]->hasFocus()) << "wraps to the last";
    key(o.view, Qt::Key_Down);
    EXPECT_TRUE(items[0]->hasFocus()) << "wraps to the first";
    // Clicking Volume opens its section and moves the focus into the slider, and from there the
    // arrows change the value instead of the item.
    items[2]->click();
    ASSERT_TRUE(card->slider()->hasFocus());
    key(o.view, Qt::Key_Down);
    EXPECT_TRUE(card->slider()->hasFocus());
    EXPECT_EQ(card->slider_position(), 199);
}

TEST(UserCard, ClosesOnTheWaysOut) {
    struct Case {
        const char* what;
        std::function<void(Overlay&)> act;
        bool closes;
    };
    // The flag says whether the card must be gone after the act. The cases that keep it open
    // matter as much: they show that a press or scroll inside, news of another member or an error
    // does not close it.
    const Case cases[] = {
        {"Escape", [](Overlay& o) { key(o.view, Qt::Key_Escape); }, true},
        {"a press outside", [](Overlay& o) { press(o.view, QPoint(300, 460)); }, true},
        {"a press inside", [](Overlay& o) { press(*o.view.card(), QPoint(20, 20)); }, false},
        {"the list scrolls",
         [](Overlay& o) {
             // One wheel notch down, 120 units, sent to the view. The later case sends the same
             // notch to the card, so the two differ in who receives it.
             QWheelEvent wheel(QPointF(300, 460), o.view.mapToGlobal(QPointF(300, 460)), {}, {0, -120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(&o.view, &wheel);
         },
         true},
        {"it scrolls inside",
         [](Overlay& o) {
             QWheelEvent wheel(QPointF(20, 20), o.view.card()->mapToGlobal(QPointF(20, 20)), {}, {0, -120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(o.view.card(), &wheel);
         },
         false},
        {"the window is resized", [](Overlay& o) { o.view.resize(330, 480); }, true},
        {"click-through turns on", [](Overlay& o) { o.model.set_settings(settings_with([](auto& s) { s.click_through = true; })); },
         true},
        {"the member leaves", [](Overlay& o) { o.model.set_state(in_channel({member("1", "Ana")})); }, true},
        {"another member speaks", [](Overlay& o) {
             // Built afresh from three(), so Ben is still in the new state. It is his absence that
             // closes the card, not the arrival of a state.
             OverlayState s = three();
             s.users[0].speaking = true;
             o.model.set_state(s);
         },
         false},
        {"the profile opens", [](Overlay& o) { o.view.card()->items()[1]->click(); }, true},
        {"the profile fails to open",
         [](Overlay& o) {
             // The stub can be swapped after the view is built, because the recorded action looks
             // it up at each call. Item 0, Message, ends in the same open_profile action as item
             // 1, so its failure shows up in the card too.
             o.recorded.profile = [](ActionDone done) { done(QStringLiteral("Could not open Discord.")); };
             o.view.card()->items()[0]->click();
             EXPECT_EQ(o.view.card()->error(), "Could not open Discord.");
         },
         false},
    };
    for (const Case& c : cases) {
        // A new overlay for each case, since the acts resize the window, change settings or
        // replace the members.
        Overlay o;
        o.model.set_state(three());
        right_click(o.view, o.view.pill_rect("2").center());
        ASSERT_NE(o.view.card(), nullptr) << c.what;
        c.act(o);
        // The card is looked for straight after the act, without waiting, so a closing act has to
        // have cleared card() by the time it returns.
        EXPECT_EQ(o.view.card() == nullptr, c.closes) << c.what;
    }
}

TEST(UserCard, ComesInUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        Overlay o;
        o.model.set_view_options({.reduce_motion = reduce});
        o.model.set_state(three());
        right_click(o.view, o.view.pill_rect("1").center());
        UserCard* card = o.view.card();
        ASSERT_NE(card, nullptr);
        // The effect stands for the animation: it is there while the card grows in, and never set
        // when motion is reduced.
        EXPECT_EQ(card->graphicsEffect() != nullptr, !reduce) << "grows in from its corner";
        card->items().back()->click();
        QWidget* section = card->slider()->parentWidget();
        EXPECT_EQ(section->graphicsEffect() != nullptr, !reduce) << "the slider slides in";
        // Both effects have to be taken off at the end. With reduced motion there were none, so
        // the condition holds at once.
        EXPECT_TRUE(wait_until([&] { return !card->graphicsEffect() && !section->graphicsEffect(); }, 1000))
            << "drawn plainly once in";
    }
}

TEST(UserCard, TheClickChordOpensNoCard) {
    Overlay o;
    o.model.set_state(three());
    o.model.click_through_toast(false);
    // The toast is stamped with the fixture's clock, so the limit can be tested exactly: at 699 ms
    // the card is refused, and one more millisecond lets it open.
    o.advance(699);
    right_click(o.view, o.view.pill_rect("1").center());
    EXPECT_EQ(o.view.card(), nullptr) << "a moment after the toast";
    o.advance(1);
    right_click(o.view, o.view.pill_rect("1").center());
    ASSERT_NE(o.view.card(), nullptr);
    // Another member's card replaces it.
    right_click(o.view, o.view.avatar_rect("2").center());
    ASSERT_NE(o.view.card(), nullptr);
    EXPECT_EQ(o.view.card()->user_id(), "2");
    key(o.view, Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return o.view.card() == nullptr; }));

    // The secondary button pressed while the primary is held: the chord, no card.
    QWindow* window = o.view.windowHandle();
    const QPoint at = o.view.pill_rect("1").center();
    // These presses go through the window, not through right_click, whose press reports its own
    // button as the only one held. Here the primary button is still down when the secondary one
    // arrives, which is what makes it a chord.
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(o.view.card(), nullptr);
    QTest::mouseClick(window, Qt::RightButton, {}, o.view.avatar_rect("1").center());
    EXPECT_NE(o.view.card(), nullptr) << "the secondary button alone opens it";
}

// The item clicked keeps the focus but lights up only while the pointer is
// on it; the focus moved by the keys lights its item up.
TEST(UserCard, ItemsLightUpUnderThePointerOrTheKeys) {
    Overlay o;
    // Opening the profile has to fail here, because a success would close the card and leave no
    // item to look at after the click.
    o.recorded.profile = [](ActionDone done) { done(QStringLiteral("Could not open Discord.")); };
    o.model.set_view_options({.reduce_motion = true});
    o.model.set_state(three());
    right_click(o.view, o.view.pill_rect("1").center());
    UserCard* card = o.view.card();
    ASSERT_NE(card, nullptr);
    // An item counts as lit when more than half of its area has the primary colour, which leaves
    // the rest for its text and corners. The grab is of the whole card, so the item's box is
    // mapped into it first.
    const auto lit = [&](CardItem* item) {
        const QImage shot = card->grab().toImage();
        const QRect r(item->mapTo(card, QPoint(0, 0)), item->size());
        return count_near(shot, r, look::primary, 12) > r.width() * r.height() / 2;
    };
    CardItem* profile = card->items()[1];
    // The pointer comes onto the item, and goes.
    const auto pointer_on = [](QWidget* w, bool on) {
        // Both the under-mouse flag and the event are given, so the item sees the pointer come or
        // go whichever of the two it reads.
        w->setAttribute(Qt::WA_UnderMouse, on);
        QEvent e(on ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    pointer_on(profile, true);
    EXPECT_TRUE(lit(profile)) << "under the pointer";
    QTest::mouseClick(profile, Qt::LeftButton, {}, profile->rect().center());
    ASSERT_EQ(card->error(), "Could not open Discord.");
    EXPECT_EQ(o.recorded.calls, std::vector<std::string>{"open_discord_profile 1"});
    EXPECT_TRUE(profile->hasFocus());
    pointer_on(profile, false);
    EXPECT_FALSE(lit(profile)) << "focused by the click, no longer under the pointer";
    // Down moves from Open profile at index 1 to Volume at index 2. This focus comes from the
    // keyboard, so unlike the clicked item it lights up with no pointer on it.
    key(o.view, Qt::Key_Down);
    EXPECT_TRUE(card->items()[2]->hasFocus());
    EXPECT_TRUE(lit(card->items()[2])) << "focused by the keys";
    EXPECT_FALSE(lit(profile));
}

}  // namespace
}  // namespace parlo::ui::views

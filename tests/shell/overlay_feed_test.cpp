#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/overlay_feed.hpp"

namespace parlo::ui {
namespace {

using discord::overlay::OverlayChange;

// State n: its whole text "sn"; with `member` set, the change from state
// n - 1 that writes member text `member` at place 0.
NumberedOverlay state(std::uint64_t seq, std::optional<std::string> member = std::nullopt) {
    NumberedOverlay out{seq, std::make_shared<const std::string>("s" + std::to_string(seq)), seq - 1, std::nullopt};
    if (member) out.change = discord::overlay::OverlayChange{{}, {{0, *member}}};
    return out;
}

OverlayMessage whole(std::uint64_t seq) { return {seq, 0, "s" + std::to_string(seq)}; }
// A change as the page gets it: the default state's fields and the members given.
OverlayMessage change(std::uint64_t seq, std::uint64_t base, std::vector<std::pair<std::size_t, std::string>> users) {
    return {seq, base, discord::overlay::to_json_text(discord::overlay::OverlayChange{{}, std::move(users)})};
}

// One step of a page's life and what it is sent at that step.
struct Step {
    const char* what;
    enum { offer, handled, restarted } kind;
    NumberedOverlay state;
    std::optional<OverlayMessage> sent;
};

// With room for one message on its way, so that a page falls behind at once.
TEST(OverlayFeed, SendsChangesOnlyOnTopOfTheStateThePageHasAndTheWholeStateOtherwise) {
    const Step steps[] = {
        // The first state the page sees is whole, even when it comes with a change.
        {"first", Step::offer, state(1, "{a}"), whole(1)},
        {"first handled", Step::handled, {}, std::nullopt},
        {"in order", Step::offer, state(2, "{b}"), change(2, 1, {{0, "{b}"}})},
        {"handled", Step::handled, {}, std::nullopt},
        // A state without a change (members came or went) goes whole.
        {"new order", Step::offer, state(3), whole(3)},
        {"handled", Step::handled, {}, std::nullopt},
        // A gap: the change starts from a state the page never had.
        {"gap", Step::offer, state(5, "{c}"), whole(5)},
        // The page is behind: changes wait and fold into one.
        {"behind 1", Step::offer, state(6, "{d}"), std::nullopt},
        {"behind 2", Step::offer, state(7, "{e}"), std::nullopt},
        {"caught up", Step::handled, {}, change(7, 5, {{0, "{e}"}})},
        // Behind again, and a state without a change among the waiting ones.
        {"behind 3", Step::offer, state(8, "{f}"), std::nullopt},
        {"reordered", Step::offer, state(9), std::nullopt},
        {"after it", Step::offer, state(10, "{g}"), std::nullopt},
        {"whole newest", Step::handled, {}, whole(10)},
        {"handled", Step::handled, {}, std::nullopt},
        // The page reloads: it knows nothing, so the newest comes whole.
        {"on its way", Step::offer, state(11, "{h}"), change(11, 10, {{0, "{h}"}})},
        {"reload", Step::restarted, {}, whole(11)},
        {"handled", Step::handled, {}, std::nullopt},
        {"after reload", Step::offer, state(12, "{i}"), change(12, 11, {{0, "{i}"}})},
    };
    OverlayFeed feed(1);
    std::uint64_t last_sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::optional<OverlayMessage> sent;
        switch (s.kind) {
            case Step::offer: sent = feed.offer(s.state); break;
            case Step::handled: sent = feed.handled(last_sent); break;
            case Step::restarted: sent = feed.restarted(); break;
        }
        EXPECT_EQ(sent, s.sent);
        if (sent) last_sent = sent->seq;
    }
}

TEST(OverlayFeed, AStormOnASlowPageKeepsAWindowOnItsWayAndOneMessageWaitingThatHoldsEachPlaceOnce) {
    OverlayFeed feed(4);
    ASSERT_EQ(feed.offer(state(1)), whole(1));
    // A page that handles once a frame: four changes go at once, then they wait.
    for (std::uint64_t seq = 2; seq <= 4; ++seq) ASSERT_EQ(feed.offer(state(seq, "{x}")), change(seq, seq - 1, {{0, "{x}"}}));
    // Ten thousand changes to three places while the page is busy.
    for (std::uint64_t seq = 5; seq <= 10004; ++seq) {
        NumberedOverlay next = state(seq);
        next.change = discord::overlay::OverlayChange{{}, {{seq % 3, "{" + std::to_string(seq) + "}"}}};
        ASSERT_EQ(feed.offer(std::move(next)), std::nullopt);
    }
    // Handled up to 2: room again, and the waiting changes go as one.
    EXPECT_EQ(feed.handled(2), change(10004, 4, {{0, "{10002}"}, {1, "{10003}"}, {2, "{10004}"}}));
    EXPECT_EQ(feed.handled(10004), std::nullopt);
    EXPECT_EQ(feed.offer(state(10005, "{y}")), change(10005, 10004, {{0, "{y}"}}));
    // A restart before any state was published sends nothing.
    OverlayFeed fresh;
    EXPECT_EQ(fresh.restarted(), std::nullopt);
}

}  // namespace
}  // namespace parlo::ui

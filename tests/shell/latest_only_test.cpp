#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/latest_only.hpp"

namespace parlo::windows {
namespace {

// A page that handles what it gets only when the test says so.
struct SlowPage {
    LatestOnly<std::string> outbox;
    std::vector<std::string> on_its_way;  // sent, not handled yet
    std::vector<std::string> handled;

    void send(std::optional<std::string> now) {
        if (now) on_its_way.push_back(std::move(*now));
    }
    void offer(std::string state) { send(outbox.offer(std::move(state))); }
    void handle_one() {
        handled.push_back(on_its_way.front());
        on_its_way.erase(on_its_way.begin());
        send(outbox.handled());
    }
};

TEST(LatestOnly, ASlowPageHoldsOneStateAndOneWaitingWhateverTheRateAndEndsOnTheNewest) {
    SlowPage page;
    page.offer("s0");
    EXPECT_EQ(page.on_its_way, std::vector<std::string>{"s0"});

    // A storm while the page is busy: one on its way, the newest waiting.
    for (int i = 1; i <= 10000; ++i) {
        page.offer("s" + std::to_string(i));
        ASSERT_EQ(page.on_its_way.size(), 1u);
    }
    EXPECT_TRUE(page.outbox.waiting());
    page.handle_one();
    EXPECT_EQ(page.on_its_way, std::vector<std::string>{"s10000"});
    page.handle_one();
    EXPECT_EQ(page.handled, (std::vector<std::string>{"s0", "s10000"}));
    EXPECT_TRUE(page.on_its_way.empty());

    // Idle again: the next state goes at once.
    page.offer("s10001");
    EXPECT_EQ(page.on_its_way, std::vector<std::string>{"s10001"});
}

TEST(LatestOnly, APageThatStartsListeningAgainGetsTheWaitingStateAndNothingIsStuck) {
    LatestOnly<std::string> outbox;
    // Sent before the page listened: lost, and never handled.
    EXPECT_EQ(outbox.offer("lost"), "lost");
    EXPECT_EQ(outbox.offer("newer"), std::nullopt);
    EXPECT_EQ(outbox.restarted(), "newer");
    EXPECT_EQ(outbox.handled(), std::nullopt);
    EXPECT_EQ(outbox.offer("next"), "next");

    // Nothing waiting: listening again only clears the one on its way.
    LatestOnly<std::string> quiet;
    EXPECT_EQ(quiet.offer("a"), "a");
    EXPECT_EQ(quiet.restarted(), std::nullopt);
    EXPECT_EQ(quiet.offer("b"), "b");
}

}  // namespace
}  // namespace parlo::windows

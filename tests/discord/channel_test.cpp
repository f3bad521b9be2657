/*
 * Checks the channel that carries values from several senders, also on other threads, to one
 * receiving coroutine. When the last sender goes, queued values still arrive before an empty
 * result; when the receiver closes, the queue is dropped at once. The last test sets sending
 * threads against a receiver that keeps cancelling its waits. The receive loops end on that empty
 * result, so the test's own sender must be released too or the test hangs.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/loop_and_log.hpp"

namespace parlo::base {
namespace {
namespace asio = boost::asio;

TEST(Channel, DeliversInOrderThenReportsClosedWhenTheLastSenderIsGone) {
    auto [tx, rx] = make_channel<int>();
    {
        // A copy sends into the same channel, and its end at the closing brace must not close the
        // channel while tx remains.
        auto second = tx;
        EXPECT_TRUE(tx.send(1));
        EXPECT_TRUE(second.send(2));
    }
    EXPECT_TRUE(tx.send(3));
    tx = Sender<int>();  // the last sender goes; queued values still arrive
    auto got = testing::run_coro([&]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> out;
        while (auto v = co_await rx.receive(asio::use_awaitable)) out.push_back(*v);
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(Channel, ClosingTheReceiverDropsQueuedValuesAndRefusesNewOnes) {
    auto [tx, rx] = make_channel<std::shared_ptr<int>>();
    auto value = std::make_shared<int>(7);
    EXPECT_TRUE(tx.send(value));
    EXPECT_TRUE(tx.is_open());
    // The count shows who holds the value: the test and the queue make 2.
    EXPECT_EQ(value.use_count(), 2);
    rx.close();
    EXPECT_EQ(value.use_count(), 1) << "the queued value is dropped";
    EXPECT_FALSE(tx.is_open());
    EXPECT_FALSE(tx.send(value));
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Channel, AWaitingReceiveWakesWhenTheLastSenderGoesFromAnotherThread) {
    auto [tx, rx] = make_channel<int>();
    // The loop outlives the dropper: its last wake-up may still be signalling
    // the loop's thread when the receive has already ended.
    testing::Loop loop;
    std::thread dropper([tx = std::move(tx)]() mutable {
        // Gives the receive time to start waiting, so that the value and the close reach a
        // suspended coroutine.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tx.send(5);
        tx = Sender<int>();
    });
    auto got = loop.run([&]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> out;
        while (auto v = co_await rx.receive(asio::use_awaitable)) out.push_back(*v);
        co_return out;
    }());
    dropper.join();
    EXPECT_EQ(got, (std::vector<int>{5}));
}

// Many senders on their own threads while the receiver keeps abandoning its
// waits at random moments: every value arrives once, each sender's in order.
TEST(Channel, AbandonedReceivesNeverLoseOrDuplicateValues) {
    constexpr int senders = 3;
    constexpr int per_sender = 2000;
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        // Each thread holds its own copy of tx, released when the thread ends.
        threads.emplace_back([s, tx]() {
            std::mt19937 rng(static_cast<unsigned>(s));
            for (int i = 0; i < per_sender; ++i) {
                tx.send({s, i});
                if (rng() % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
            }
        });
    }
    tx = {};
    asio::io_context io;
    std::map<int, int> next;
    int received = 0;
    bool ordered = true;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            std::mt19937 rng(42);
            asio::steady_timer timer(io);
            for (;;) {
                timer.expires_after(std::chrono::microseconds(rng() % 50));
                // The first wait to end cancels the other. The order is ignored because a receive
                // may still complete with a value after the timer has ended first; ec alone tells
                // whether one was taken.
                auto [order, ec, value, timer_ec] =
                    co_await asio::experimental::make_parallel_group(rx.receive(io.get_executor(), asio::deferred),
                                                                     timer.async_wait(asio::deferred))
                        .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
                (void)order;
                (void)timer_ec;
                if (ec) continue;  // abandoned; nothing was taken
                if (!value) co_return;
                // The map starts each sender at 0. After 0 then 2, the expected number was 1 and
                // the gap is seen; after 0, 1, 1 it was 2 and the repeat is seen.
                ordered = ordered && next[value->first] == value->second;
                next[value->first] = value->second + 1;
                ++received;
            }
        },
        asio::detached);
    io.run();
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ordered);
    // The order check cannot notice values lost at a sender's end, so the total must also be 3 *
    // 2000 = 6000.
    EXPECT_EQ(received, senders * per_sender);
}

}  // namespace
}  // namespace parlo::base

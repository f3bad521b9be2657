#pragma once
// A reader that gives up its waits at random, both ways a caller can: through
// the read's own deadline, and by racing the read in a parallel group against
// a timer that cancels it. A lost or doubled frame shows as a gap or a repeat
// in "seq".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discord/link/transport.hpp"

namespace parlo::testing {

namespace asio = boost::asio;
using discord::link::Clock;
using discord::link::Received;
using discord::link::next_message;

struct Tally {
    std::vector<long long> seqs;
    int timed_out = 0;
    int abandoned = 0;
};

// Reads until `count` messages arrived, abandoning waits at random.
inline asio::awaitable<Tally> read_with_abandoning(discord::link::Transport& t, int count, unsigned seed, std::atomic<int>* received = nullptr) {
    std::mt19937 rng(seed);
    auto micros = [&](int hi) { return std::chrono::microseconds(std::uniform_int_distribution<int>(0, hi)(rng)); };
    auto executor = co_await asio::this_coro::executor;
    Tally tally;
    while (static_cast<int>(tally.seqs.size()) < count) {
        base::Result<Received> got = base::fail("none");
        switch (rng() % 3) {
            case 0:  // the read's own deadline
                got = co_await next_message(t, Clock::now() + micros(400));
                break;
            case 1: {  // raced and cancelled from outside; the read's result is kept whatever the order
                asio::steady_timer timer(executor, micros(400));
                auto [order, failure, result, timer_ec] =
                    co_await asio::experimental::make_parallel_group(
                        asio::co_spawn(executor, next_message(t), asio::deferred), timer.async_wait(asio::deferred))
                        .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
                if (failure) {
                    ++tally.abandoned;  // cancelled before it began: nothing taken
                    continue;
                }
                got = std::move(result);
                break;
            }
            default:
                got = co_await next_message(t, Clock::now() + std::chrono::seconds(10));
                if (got && got->kind == Received::Kind::timed_out) co_return tally;  // the stream stalled: a frame was lost
        }
        if (!got) {
            if (got.error().kind() != base::ErrorKind::read_abandoned) co_return tally;  // a real failure ends the run
            ++tally.abandoned;
            continue;
        }
        if (got->kind == Received::Kind::timed_out) ++tally.timed_out;
        if (got->is_message()) {
            tally.seqs.push_back(got->value["data"]["seq"].get<long long>());
            if (received) *received = static_cast<int>(tally.seqs.size());
        }
    }
    co_return tally;
}

inline void expect_each_once_in_order(const Tally& tally, int count) {
    for (std::size_t i = 0; i < tally.seqs.size(); ++i)
        ASSERT_EQ(tally.seqs[i], static_cast<long long>(i)) << "frame " << i << " lost or repeated";
    ASSERT_EQ(static_cast<int>(tally.seqs.size()), count) << "the last frames never came";
    // The run only proves something when waits were really given up.
    EXPECT_GT(tally.timed_out + tally.abandoned, 10);
}

inline discord::link::json seq_message(int seq, std::size_t pad) {
    return {{"cmd", "DISPATCH"}, {"evt", "SPEAKING_START"}, {"nonce", nullptr},
            {"data", {{"seq", seq}, {"pad", std::string(pad, 'x')}}}};
}

}  // namespace parlo::testing

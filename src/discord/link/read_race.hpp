#pragma once
// One read, or one write, raced against a deadline without losing count of
// the bytes.
//
// Both waits run in a parallel group that hands back the outcome of each: when
// the timer fires in the same instant that the read completes, the read's
// bytes are still reported (racing with `co_await (read || timer)` drops
// them). A read that ends in end-of-file or an error reports it even when the
// timer fired too. Cancelling the awaiting coroutine cancels both waits; bytes
// that the read already got are still reported.
#include <cstddef>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discord/link/transport.hpp"

namespace parlo::discord::link {

struct ReadSome {
    boost::system::error_code error;  // end-of-file, a link error, or operation_aborted
    std::size_t bytes = 0;            // kept whatever else happened
    bool deadline_passed = false;
};

template <class Stream>
asio::awaitable<ReadSome> read_some_until(Stream& stream, asio::mutable_buffer buffer, Deadline deadline) {
    if (deadline == no_deadline) {
        auto [ec, n] = co_await stream.async_read_some(buffer, asio::as_tuple(asio::use_awaitable));
        co_return ReadSome{ec, n, false};
    }
    asio::steady_timer timer(stream.get_executor(), deadline);
    auto [order, read_ec, n, timer_ec] =
        co_await asio::experimental::make_parallel_group(stream.async_read_some(buffer, asio::deferred),
                                                         timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    co_return ReadSome{read_ec, n, !timer_ec};
}

struct WriteSome {
    boost::system::error_code error;  // a link error, or operation_aborted
    std::size_t bytes = 0;            // how many went out, whatever else happened
    bool deadline_passed = false;
};

// One write of part of `buffer`, given up at `deadline`. Cancelling the
// awaiting coroutine cancels it; the bytes that went out are still counted.
template <class Stream>
asio::awaitable<WriteSome> write_some_until(Stream& stream, asio::const_buffer buffer, Deadline deadline) {
    asio::steady_timer timer(stream.get_executor(), deadline);
    auto [order, write_ec, n, timer_ec] =
        co_await asio::experimental::make_parallel_group(stream.async_write_some(buffer, asio::deferred),
                                                         timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    co_return WriteSome{write_ec, n, !timer_ec};
}

}  // namespace parlo::discord::link

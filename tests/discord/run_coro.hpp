/*
 * Each overload drives the awaitable on a local io_context until no work is left, then hands its
 * result or exception to the calling thread, so a test body can stay an ordinary function.
 */
#pragma once
// Runs one coroutine to its end on a private event loop (tests only).
#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace parlo::test {

template <class T>
T run_coro(boost::asio::awaitable<T> coro) {
    boost::asio::io_context io;
    std::optional<T> out;
    std::exception_ptr failure;
    boost::asio::co_spawn(io, std::move(coro), [&](std::exception_ptr e, T value) {
        failure = e;
        // After an exception, value is only a default-constructed T, so it is not kept as a
        // result.
        if (!e) out.emplace(std::move(value));
    });
    io.run();
    // This has to come first, since out is empty after a failure.
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
}

inline void run_coro(boost::asio::awaitable<void> coro) {
    boost::asio::io_context io;
    std::exception_ptr failure;
    boost::asio::co_spawn(io, std::move(coro), [&](std::exception_ptr e) { failure = e; });
    io.run();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace parlo::test

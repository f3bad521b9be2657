#pragma once
// The tests' one way to run coroutines: an event loop that runs them on a
// strand, and a capture of the log lines a test causes.
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "logging/log.hpp"

namespace parlo::testing {

namespace asio = boost::asio;

// Runs client coroutines on a strand of an io_context with `threads` threads.
class Loop {
public:
    explicit Loop(int threads = 1) : work_(io_.get_executor()), strand_(asio::make_strand(io_)) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    ~Loop() {
        work_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    // Runs `a` to its end and returns its result; an exception it throws is
    // thrown here.
    template <class T>
    T run(asio::awaitable<T> a) {
        if constexpr (std::is_void_v<T>) {
            asio::co_spawn(strand_, std::move(a), asio::use_future).get();
        } else {
            return std::move(*start(std::move(a)).get());
        }
    }
    // Starts `a`; the future holds its result (wrapped, as results need not
    // be default-constructible).
    template <class T>
    std::future<std::optional<T>> start(asio::awaitable<T> a) {
        return asio::co_spawn(
            strand_,
            [a = std::move(a)]() mutable -> asio::awaitable<std::optional<T>> { co_return co_await std::move(a); },
            asio::use_future);
    }

    asio::io_context& io() { return io_; }
    asio::strand<asio::io_context::executor_type>& strand() { return strand_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::strand<asio::io_context::executor_type> strand_;
    std::vector<std::thread> threads_;
};

// Runs one coroutine to its end on a loop of its own.
template <class T>
T run_coro(asio::awaitable<T> a) {
    Loop loop;
    return loop.run(std::move(a));
}

// Records every log line that passes the level filter.
class LogCapture {
public:
    LogCapture() {
        logging::set_observer([this](logging::Level level, std::string_view, std::string_view message) {
            std::lock_guard lock(mu_);
            lines_.push_back({level, std::string(message)});
        });
    }
    ~LogCapture() { logging::set_observer({}); }

    struct Line {
        logging::Level level;
        std::string text;
    };
    std::vector<Line> lines() const {
        std::lock_guard lock(mu_);
        return lines_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.text);
        return out;
    }

private:
    mutable std::mutex mu_;
    std::vector<Line> lines_;
};

}  // namespace parlo::testing

#pragma once
// An unbounded first-in-first-out channel from any number of threads to one
// coroutine. Senders are cheap handles; when the last one is gone the receiver
// gets the values still queued and then "closed" (an empty optional). Closing
// the receiver (or dropping it) drops the queued values and makes every later
// send fail, so whoever holds a sender learns that nobody listens any more.
//
// The receive is an Asio operation: co_await it, or race it in a parallel
// group. It honours per-operation cancellation; a value that arrives in the
// same instant as the cancellation is still delivered, never lost.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>

namespace parlo::base {

namespace channel_detail {

template <class T>
using ReceiveSignature = void(boost::system::error_code, std::optional<T>);

template <class T>
using Handler = boost::asio::any_completion_handler<ReceiveSignature<T>>;

// A parked receive: its handler and its executor, which counts as
// outstanding work so the event loop keeps running while it waits.
template <class T>
struct Waiter {
    Handler<T> handler;
    boost::asio::any_io_executor executor;
};

template <class T, class RawHandler>
Waiter<T> park(RawHandler handler) {
    auto ex = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
    boost::asio::any_io_executor tracked = boost::asio::prefer(
        boost::asio::any_io_executor(ex), boost::asio::execution::outstanding_work.tracked);
    return {Handler<T>(std::move(handler)), std::move(tracked)};
}

template <class T>
struct State {
    std::mutex mu;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiving = true;
    std::optional<Waiter<T>> waiter;

    // Runs the handler on its own executor, never inline, after detaching it
    // from its cancellation slot there (the slot belongs to that executor).
    static void complete(Waiter<T> waiter, boost::system::error_code ec, std::optional<T> value) {
        auto ex = waiter.executor;
        boost::asio::post(ex, [w = std::move(waiter), ec, v = std::move(value)]() mutable {
            auto slot = boost::asio::get_associated_cancellation_slot(w.handler);
            if (slot.is_connected()) slot.clear();
            std::move(w.handler)(ec, std::move(v));
        });
    }
};

}  // namespace channel_detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
        if (state_) {
            std::lock_guard lock(state_->mu);
            ++state_->senders;
        }
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues the value; false (and the value dropped) when nobody receives.
    bool send(T value) const {
        if (!state_) return false;
        std::unique_lock lock(state_->mu);
        if (!state_->receiving) {
            lock.unlock();
            return false;
        }
        if (state_->waiter) {
            auto waiter = std::move(*state_->waiter);
            state_->waiter.reset();
            lock.unlock();
            channel_detail::State<T>::complete(std::move(waiter), {}, std::optional<T>(std::move(value)));
            return true;
        }
        state_->queue.push_back(std::move(value));
        return true;
    }

    // True while a receiver listens.
    bool is_open() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mu);
        return state_->receiving;
    }

    // Whether two senders feed the same channel.
    bool same_channel(const Sender& other) const { return state_ && state_ == other.state_; }

private:
    void release() {
        // The state may die with this handle: let go of it only after the
        // lock inside it is released.
        auto state = std::move(state_);
        if (!state) return;
        std::optional<channel_detail::Waiter<T>> waiter;
        {
            std::lock_guard lock(state->mu);
            if (--state->senders == 0 && state->waiter && state->queue.empty()) waiter.swap(state->waiter);
        }
        if (waiter) channel_detail::State<T>::complete(std::move(*waiter), {}, std::nullopt);
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Completes with the oldest value, or with none once the channel is closed
    // and drained. One receive at a time. The completion runs on the
    // handler's executor; a handler without one (inside a parallel group)
    // needs the executor given: receive(co_await this_coro::executor, deferred).
    template <class Executor, class Token>
    auto receive(const Executor& executor, Token&& token) {
        return receive(boost::asio::bind_executor(executor, std::forward<Token>(token)));
    }

    template <class Token>
    auto receive(Token&& token) {
        return boost::asio::async_initiate<Token, channel_detail::ReceiveSignature<T>>(
            [state = state_](auto handler) {
                using State = channel_detail::State<T>;
                auto waiter = channel_detail::park<T>(std::move(handler));
                if (!state) {
                    State::complete(std::move(waiter), {}, std::nullopt);
                    return;
                }
                auto slot = boost::asio::get_associated_cancellation_slot(waiter.handler);
                std::unique_lock lock(state->mu);
                if (!state->queue.empty()) {
                    std::optional<T> value(std::move(state->queue.front()));
                    state->queue.pop_front();
                    lock.unlock();
                    State::complete(std::move(waiter), {}, std::move(value));
                    return;
                }
                if (state->senders == 0 || !state->receiving) {
                    lock.unlock();
                    State::complete(std::move(waiter), {}, std::nullopt);
                    return;
                }
                if (slot.is_connected()) {
                    slot.assign([weak = std::weak_ptr<State>(state)](boost::asio::cancellation_type) {
                        auto s = weak.lock();
                        if (!s) return;
                        std::unique_lock l(s->mu);
                        if (!s->waiter) return;  // a value is already on its way
                        auto h = std::move(*s->waiter);
                        s->waiter.reset();
                        l.unlock();
                        State::complete(std::move(h), boost::asio::error::operation_aborted, std::nullopt);
                    });
                }
                state->waiter.emplace(std::move(waiter));
            },
            token);
    }

    // Stops receiving: queued values are dropped, later sends fail.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        std::optional<channel_detail::Waiter<T>> waiter;
        {
            std::lock_guard lock(state_->mu);
            state_->receiving = false;
            dropped.swap(state_->queue);
            waiter.swap(state_->waiter);
        }
        if (waiter) channel_detail::State<T>::complete(std::move(*waiter), {}, std::nullopt);
        state_.reset();
    }

private:
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace parlo::base

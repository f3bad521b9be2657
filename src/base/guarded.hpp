#pragma once
// A value behind its own mutex. The only ways in are a short locked section
// (`lock()`, `with()`) or a copy (`snapshot()`), so nothing reads it unlocked.
#include <mutex>
#include <utility>

namespace parlo::base {

template <class T>
class Guarded {
public:
    class Locked {
    public:
        Locked(std::mutex& mu, T& value) : lock_(mu), value_(&value) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Locked lock() { return Locked(mu_, value_); }

    T snapshot() const {
        std::lock_guard lock(mu_);
        return value_;
    }

    void replace(T value) {
        std::lock_guard lock(mu_);
        value_ = std::move(value);
    }

    // Runs f(value) under the lock and returns what it returns.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mu_;
    T value_{};
};

}  // namespace parlo::base

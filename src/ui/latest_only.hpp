#pragma once
// Flow control for events where only the newest one matters (the overlay
// state): at most one is on its way to the receiver and at most one waits
// behind it; a newer one replaces the waiting one. The receiver says when it
// has handled one and then gets the waiting one, so a slow page can never
// make copies pile up, however fast the states come. Not thread-safe: used
// on the thread that sends.
#include <optional>
#include <utility>

namespace parlo::windows {

template <class T>
class LatestOnly {
public:
    // The value to send now; none when one is still on its way (the value
    // then waits, replacing an older waiting one).
    std::optional<T> offer(T value) {
        if (!on_its_way_) {
            on_its_way_ = true;
            return value;
        }
        waiting_ = std::move(value);
        return std::nullopt;
    }

    // The receiver handled the one on its way: the waiting one, to send now.
    std::optional<T> handled() {
        if (!waiting_) {
            on_its_way_ = false;
            return std::nullopt;
        }
        return std::exchange(waiting_, std::nullopt);
    }

    // The receiver (re)started listening: whatever was on its way is lost;
    // the waiting one, if any, is to be sent now.
    std::optional<T> restarted() {
        on_its_way_ = false;
        if (!waiting_) return std::nullopt;
        return offer(*std::exchange(waiting_, std::nullopt));
    }

    bool waiting() const { return waiting_.has_value(); }

private:
    bool on_its_way_ = false;
    std::optional<T> waiting_;
};

}  // namespace parlo::windows

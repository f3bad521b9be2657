#pragma once
// A value easing from one level to another over a while, read at any moment
// of a millisecond clock; what the overlay's transitions are made of.
#include <algorithm>
#include <cstdint>

namespace parlo::ui::views {

enum class Easing { Linear, EaseOut, Ease };

class Tween {
public:
    explicit Tween(double value = 0) : from_(value), to_(value) {}

    double value(std::int64_t now) const {
        const double t = progress(now);
        return from_ + (to_ - from_) * shape(t);
    }
    double target() const { return to_; }
    bool running(std::int64_t now) const { return progress(now) < 1; }

    // Heads for `to` from wherever it is now; a duration of 0 jumps there.
    void go(double to, std::int64_t now, int duration_ms, int delay_ms = 0, Easing easing = Easing::Ease) {
        if (to == to_) {
            if (duration_ms == 0) jump(to);
            return;
        }
        from_ = duration_ms == 0 ? to : value(now);
        to_ = to;
        start_ = now + delay_ms;
        duration_ = duration_ms;
        easing_ = easing;
    }
    void jump(double to) {
        from_ = to_ = to;
        duration_ = 0;
    }

private:
    double progress(std::int64_t now) const {
        if (duration_ <= 0) return 1;
        return std::clamp(double(now - start_) / duration_, 0.0, 1.0);
    }
    double shape(double t) const {
        switch (easing_) {
        case Easing::Linear: return t;
        case Easing::EaseOut: return 1 - (1 - t) * (1 - t) * (1 - t);
        case Easing::Ease: break;
        }
        return t * t * (3 - 2 * t);
    }

    double from_, to_;
    std::int64_t start_ = 0;
    int duration_ = 0;
    Easing easing_ = Easing::Ease;
};

}  // namespace parlo::ui::views

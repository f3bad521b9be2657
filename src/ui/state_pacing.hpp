#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace parlo::ui {

// Changes that come faster than a screen shows them are read once a frame:
// the first after a quiet spell at once, those close behind it when a frame
// has passed since the read before.
class StatePacing {
public:
    explicit StatePacing(std::int64_t frame_ms) : frame_ms_(frame_ms) {}

    // How long from `now_ms` the next read waits.
    std::int64_t wait(std::int64_t now_ms) const {
        return last_ ? std::max<std::int64_t>(0, *last_ + frame_ms_ - now_ms) : 0;
    }
    void read_at(std::int64_t now_ms) { last_ = now_ms; }

private:
    std::int64_t frame_ms_;
    std::optional<std::int64_t> last_;
};

}  // namespace parlo::ui

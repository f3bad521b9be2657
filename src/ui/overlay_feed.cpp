/*
 * Paces numbered overlay states to one page. offer() sends a state while the window has room, else
 * parks it or folds it into the parked one; handled() frees room and releases the parked state.
 * restarted() forgets everything sent or parked, so its message is whole. All three go out through
 * send(), which chooses between the change and the full text.
 */
#include "ui/overlay_feed.hpp"

#include <utility>

namespace parlo::ui {

void fold(NumberedOverlay& waiting, NumberedOverlay later) {
    // With 4 to 5 waiting and 5 to 6 arriving, base stays 4 and seq becomes 6.
    if (waiting.change && later.change && later.base == waiting.seq) {
        discord::overlay::fold(*waiting.change, std::move(*later.change));
    } else {
        waiting.change = std::move(later.change);
        waiting.base = later.base;
    }
    waiting.seq = later.seq;
    waiting.text = std::move(later.text);
}

std::optional<OverlayMessage> OverlayFeed::offer(NumberedOverlay state) {
    newest_ = NumberedOverlay{state.seq, state.text, 0, std::nullopt};
    if (!waiting_ && on_its_way_.size() < window_) return send(std::move(state));
    if (waiting_) fold(*waiting_, std::move(state));
    else waiting_ = std::move(state);
    return std::nullopt;
}

std::optional<OverlayMessage> OverlayFeed::handled(std::uint64_t seq) {
    while (!on_its_way_.empty() && on_its_way_.front() <= seq) on_its_way_.pop_front();
    if (!waiting_ || on_its_way_.size() >= window_) return std::nullopt;
    return send(*std::exchange(waiting_, std::nullopt));
}

std::optional<OverlayMessage> OverlayFeed::restarted() {
    on_its_way_.clear();
    page_seq_.reset();
    waiting_.reset();
    if (!newest_) return std::nullopt;
    return send(*newest_);
}

OverlayMessage OverlayFeed::send(NumberedOverlay state) {
    on_its_way_.push_back(state.seq);
    // Once 4 is sent, a change from 4 qualifies even before the page has handled 4; any other base
    // gets the whole text.
    const bool as_change = state.change && page_seq_ && *page_seq_ == state.base;
    page_seq_ = state.seq;
    if (as_change) return {state.seq, state.base, discord::overlay::to_json_text(*state.change)};
    return {state.seq, 0, *state.text};
}

}  // namespace parlo::ui

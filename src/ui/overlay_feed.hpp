#pragma once
// The overlay states on their way to one page. Each state published gets the
// next number; the page is sent the whole state, or only what changed when
// the page has (or is about to have) the state the change starts from. Flow
// control: at most `window` messages are on their way (the page says which
// state it has handled at the next frame once half the window came since it
// last said, so it never has to wait while the page keeps up) and one waits; a newer state folds
// into the waiting one (their changes merge, so a page that fell behind gets
// one change for several states, or the whole state when they do not
// chain). After the page (re)starts listening it is sent the whole newest
// state. Not thread-safe: used on the thread that sends.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "discord/overlay/overlay_state.hpp"

namespace parlo::ui {

// One published state: its number, the whole text, and the change from the
// state numbered `base` (none: only the whole text will do).
struct NumberedOverlay {
    std::uint64_t seq = 0;
    std::shared_ptr<const std::string> text;
    std::uint64_t base = 0;
    std::optional<discord::overlay::OverlayChange> change;
};

// What a page is sent: the state numbered `seq`, whole (`base` 0) or as the
// change from the state numbered `base`.
struct OverlayMessage {
    std::uint64_t seq = 0;
    std::uint64_t base = 0;
    std::string text;
    friend bool operator==(const OverlayMessage&, const OverlayMessage&) = default;
};

// Later states folded into a waiting one: the newest text, and the changes
// merged while they chain (each starting where the one before ends).
void fold(NumberedOverlay& waiting, NumberedOverlay later);

class OverlayFeed {
public:
    explicit OverlayFeed(std::size_t window = 16) : window_(window) {}

    // A new state: the message to send now, or none while the window is full.
    std::optional<OverlayMessage> offer(NumberedOverlay state);
    // The page has handled the state numbered `seq` and those before it: the
    // waiting one, if any, to send now.
    std::optional<OverlayMessage> handled(std::uint64_t seq);
    // The page (re)started listening and knows no state: the newest, whole.
    std::optional<OverlayMessage> restarted();

private:
    OverlayMessage send(NumberedOverlay state);

    std::size_t window_;
    std::deque<std::uint64_t> on_its_way_;   // numbers sent, not handled yet
    std::optional<std::uint64_t> page_seq_;  // what the page has once the messages on their way arrive
    std::optional<NumberedOverlay> waiting_;
    std::optional<NumberedOverlay> newest_;  // whole text only
};

}  // namespace parlo::ui

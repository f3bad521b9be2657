#pragma once
// The overlay's own texts and the small rules that pick them: the empty
// panel's status text and button, the toast, the tooltips, and when a
// right-click may open the user card.
#include "discord/overlay/overlay_state.hpp"

#include <QString>

#include <cstdint>
#include <optional>

namespace parlo::ui::views {

// The empty panel's text: the host's message wins over the status's own text.
QString overlay_status_text(const discord::overlay::OverlayState& state);

// Shown when the only member is the user's own, hidden, row.
inline constexpr const char* alone_text = "Nobody else is here yet.";

enum class EmptyButton { None, Connect, OpenSettings };
// has_credentials is none before the settings arrive.
EmptyButton empty_panel_button(std::optional<bool> has_credentials, discord::overlay::OverlayStatus status);

inline constexpr std::int64_t toast_ms = 1'800;
inline constexpr std::int64_t card_suppress_after_toast_ms = 700;
QString toast_text(bool click_through_on);

// A right-click opens the card unless the click chord may be under way:
// click-through on, a click-through toast a moment ago, or the primary
// button held.
struct CardGesture {
    bool click_through = false;
    std::int64_t now_ms = 0;
    std::optional<std::int64_t> last_toast_ms;
    bool primary_held = false;
};
bool may_open_card(const CardGesture& g);

// The channel's name, or "Parlo" when there is none.
QString channel_title(const discord::overlay::OverlayState& state);

namespace tooltip {
inline constexpr const char* click_through_badge =
    "Click-through is on. Left-click and right-click at the same time over the overlay to turn it off.";
inline constexpr const char* unpin = "Unpin so you can move the window";
inline constexpr const char* pin = "Pin the window in place";
inline constexpr const char* click_through = "Click-through: mouse clicks pass through the overlay";
inline constexpr const char* align_left = "Align the list to the left";
inline constexpr const char* align_right = "Align the list to the right";
inline constexpr const char* settings = "Settings";
inline constexpr const char* server_muted = "Server muted";
inline constexpr const char* muted = "Muted";
inline constexpr const char* server_deafened = "Server deafened";
inline constexpr const char* deafened = "Deafened";
}  // namespace tooltip

}  // namespace parlo::ui::views

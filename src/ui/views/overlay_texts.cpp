/*
 * Picks the overlay's words and answers two small questions: which button the empty panel offers
 * and whether a card may open. Each function depends on its arguments alone, the clock included,
 * so layout and painting can ask separately and agree.
 */
#include "ui/views/overlay_texts.hpp"

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

QString overlay_status_text(const discord::overlay::OverlayState& state) {
    if (state.message && !state.message->empty()) return QString::fromStdString(*state.message);
    switch (state.status) {
    case OverlayStatus::Idle: return QStringLiteral("Keep the Discord desktop app running, then click Connect to Discord.");
    case OverlayStatus::Connecting: return QStringLiteral("Connecting to Discord…");
    case OverlayStatus::WaitingDiscord:
        return QStringLiteral("Can't reach Discord. Open the official Discord desktop app and try again.");
    case OverlayStatus::Authorizing: return QStringLiteral("Waiting for you to approve in Discord…");
    case OverlayStatus::Connected: return QStringLiteral("Join a voice channel to see who's talking.");
    case OverlayStatus::Error: return QStringLiteral("Something went wrong. Check Settings and try again.");
    }
    return QStringLiteral("Parlo");
}

EmptyButton empty_panel_button(std::optional<bool> has_credentials, OverlayStatus status) {
    // Settings that haven't arrived count as missing credentials, so the panel offers the settings
    // first.
    if (!has_credentials.value_or(false)) return EmptyButton::OpenSettings;
    // Connecting and Authorizing are already under way and Connected needs no button, so these
    // give None.
    const bool offer = status == OverlayStatus::Idle || status == OverlayStatus::Error ||
                       status == OverlayStatus::WaitingDiscord;
    return offer ? EmptyButton::Connect : EmptyButton::None;
}

QString toast_text(bool click_through_on) {
    return click_through_on ? QStringLiteral("Click-through ON") : QStringLiteral("Click-through OFF");
}

bool may_open_card(const CardGesture& g) {
    if (g.click_through || g.primary_held) return false;
    // With no toast yet the card may open. After one at 1000 ms it is refused at 1699 and allowed
    // from 1700 on.
    return !g.last_toast_ms || g.now_ms - *g.last_toast_ms >= card_suppress_after_toast_ms;
}

QString channel_title(const discord::overlay::OverlayState& state) {
    if (!state.channel || state.channel->name.empty()) return QStringLiteral("Parlo");
    return QString::fromStdString(state.channel->name);
}

}  // namespace parlo::ui::views

#pragma once
// The settings window's texts that follow from its state: the status line,
// the two sign-in buttons and a join-history entry's time and mark.
#include "discord/overlay/overlay_state.hpp"
#include "storage/join_history.hpp"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace parlo::ui::views {

// The host's message wins over the status's own words.
QString settings_status_text(discord::overlay::OverlayStatus status, const std::optional<std::string>& message);

struct ButtonState {
    QString label;
    bool enabled = true;
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};
// The big button of a copy with a built-in application.
ButtonState connect_button_state(discord::overlay::OverlayStatus status, bool busy);
// Save and connect: a copy without a built-in application needs a Client ID.
ButtonState submit_button_state(bool busy, bool built_in, const QString& client_id_text);

// Local time of day, the hour as a plain number and two-digit minutes, no
// seconds; nothing for 0.
QString entry_time(std::uint64_t unix_ms, const QLocale& locale = QLocale());
// "Joined", "Left", "Channel".
QString entry_mark(storage::JoinKind kind);

}  // namespace parlo::ui::views

/*
 * Turns connection state, sign-in input and join history values into the words the settings window
 * shows. The functions keep no state: the window calls them again whenever something changes and
 * copies the result into its widgets.
 */
#include "ui/views/settings_texts.hpp"

#include <QDateTime>
#include <QRegularExpression>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

QString settings_status_text(OverlayStatus status, const std::optional<std::string>& message) {
    if (message && !message->empty()) return QString::fromStdString(*message);
    switch (status) {
    case OverlayStatus::Idle: return QStringLiteral("Not connected");
    case OverlayStatus::Connecting: return QStringLiteral("Connecting…");
    case OverlayStatus::WaitingDiscord: return QStringLiteral("Waiting for Discord");
    case OverlayStatus::Authorizing: return QStringLiteral("Waiting for you to approve in Discord");
    case OverlayStatus::Connected: return QStringLiteral("Connected to Discord");
    case OverlayStatus::Error: return QStringLiteral("Connection error");
    }
    // Reached only by a value outside the enum; without a default label, the compiler can point
    // out a status that was added but not handled.
    return {};
}

ButtonState connect_button_state(OverlayStatus status, bool busy) {
    const bool starting = status == OverlayStatus::Connecting || status == OverlayStatus::Authorizing;
    // Connected is tested first, so it keeps its label even while busy. WaitingDiscord and Error
    // leave the button enabled for another try.
    const QString label = status == OverlayStatus::Connected ? QStringLiteral("Connected to Discord")
                          : busy || starting                 ? QStringLiteral("Connecting…")
                                                             : QStringLiteral("Connect to Discord");
    return {label, !(busy || starting || status == OverlayStatus::Connected)};
}

ButtonState submit_button_state(bool busy, bool built_in, const QString& client_id_text) {
    const QString label = busy       ? QStringLiteral("Working…")
                          : built_in ? QStringLiteral("Save override and connect")
                                     : QStringLiteral("Save and connect");
    // A Client ID of spaces alone counts as blank, which is acceptable only with built-in
    // credentials.
    return {label, !(busy || (!built_in && client_id_text.trimmed().isEmpty()))};
}

QString entry_time(std::uint64_t unix_ms, const QLocale& locale) {
    if (unix_ms == 0) return {};
    // Works on the locale's own pattern, so its order and AM/PM marker survive: "HH:mm:ss" becomes
    // "H:mm", and "hh:mm AP" becomes "h:mm AP".
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The hour without a leading zero, and never seconds.
    format.replace(QRegularExpression(QStringLiteral("([Hh])\\1")), QStringLiteral("\\1"));
    // Takes the separator before the seconds along with them, or "H:mm:" would be left.
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(unix_ms));
    return locale.toString(at.time(), format).trimmed();
}

QString entry_mark(storage::JoinKind kind) {
    switch (kind) {
    case storage::JoinKind::Join: return QStringLiteral("Joined");
    case storage::JoinKind::Leave: return QStringLiteral("Left");
    case storage::JoinKind::Channel: return QStringLiteral("Channel");
    }
    return {};
}

}  // namespace parlo::ui::views

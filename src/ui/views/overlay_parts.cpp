/*
 * Works out the colours, glows and spoken row names for the overlay. Nothing here keeps state:
 * each result follows from the arguments, and the glow is built on the alpha helper.
 */
#include "ui/views/overlay_parts.hpp"

#include "ui/views/avatar_address.hpp"

#include <QPainterPath>
#include <QStringList>

#include <algorithm>

namespace parlo::ui::views::overlay_parts {

using discord::overlay::OverlayStatus;

// Scales the alpha the colour already has: 0.4 with factor 0.5 gives 0.2. The clamp keeps factors
// above 1 or below 0 within Qt's range.
QColor with_alpha(QColor c, double factor) {
    c.setAlphaF(float(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
    return c;
}

QColor dot_colour(OverlayStatus s) {
    switch (s) {
    case OverlayStatus::Connected: return look::accent;
    case OverlayStatus::Connecting:
    case OverlayStatus::Authorizing: return look::dot_busy;
    case OverlayStatus::Error:
    case OverlayStatus::WaitingDiscord: return look::danger;
    // Idle leaves the switch and shares the colour below with any value that has no case.
    case OverlayStatus::Idle: break;
    }
    return look::dot_idle;
}

void paint_glow(QPainter& p, const QRectF& box, double radius, double spread, double blur, const QColor& colour) {
    constexpr int layers = 8;
    for (int i = layers; i >= 1; --i) {
        // With spread 2 and blur 12 the layers grow by 8, 6.5 and so on down to 0.5; those at or
        // below 0 wouldn't reach past the box and are skipped. Largest first, they overlap and add
        // up towards the box.
        const double grow = spread + blur * (double(i) / layers) - blur / 2;
        if (grow <= 0) continue;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.fillPath(path, with_alpha(colour, 0.9 / layers));
    }
}

QString accessible_row_name(const OverlayRow& row) {
    QStringList parts{shown_name(row.user)};
    // A leaving row is never called speaking, just as its ring isn't painted.
    if (row.user.speaking && !is_gone(row.presence)) parts << QStringLiteral("speaking");
    if (muted(row.user)) parts << (row.user.server_muted ? QStringLiteral("server muted") : QStringLiteral("muted"));
    if (deafened(row.user))
        parts << (row.user.server_deafened ? QStringLiteral("server deafened") : QStringLiteral("deafened"));
    if (row.presence == Presence::Joined) parts << QStringLiteral("joined");
    if (is_gone(row.presence)) parts << QStringLiteral("leaving");
    return parts.join(QStringLiteral(", "));
}

}  // namespace parlo::ui::views::overlay_parts

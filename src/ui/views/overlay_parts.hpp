#pragma once
// What the overlay's files share: its fonts and texts, the marks a member
// carries, and the colour and glow helpers of its painting.
#include "discord/overlay/overlay_state.hpp"
#include "ui/views/look.hpp"
#include "ui/views/row_tracker.hpp"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace parlo::ui::views::overlay_parts {

inline bool muted(const discord::overlay::OverlayUser& u) { return u.self_muted || u.server_muted; }
inline bool deafened(const discord::overlay::OverlayUser& u) { return u.self_deafened || u.server_deafened; }

inline QFont title_font() { return look::font(13, 650, 0.01); }
inline QFont pill_font(bool horizontal) { return look::font(horizontal ? 12 : 13, 600); }
inline QFont paragraph_font() { return look::font(13, 400); }
inline QFont connect_font() { return look::font(14, 700, 0.01); }
inline QFont text_button_font() { return look::font(13, 600); }
inline QFont toast_font() { return look::font(12, 650, 0.02); }

inline QString connect_text() { return QStringLiteral("Connect to Discord"); }
inline QString settings_text() { return QStringLiteral("Open Settings"); }

QColor with_alpha(QColor c, double factor);
QColor dot_colour(discord::overlay::OverlayStatus s);
// A soft glow around a rounded box: layers growing outwards, fainter as they go.
void paint_glow(QPainter& p, const QRectF& box, double radius, double spread, double blur, const QColor& colour);
// What a screen reader says for a row: "Ana, speaking", "Ben, muted".
QString accessible_row_name(const OverlayRow& row);

}  // namespace parlo::ui::views::overlay_parts

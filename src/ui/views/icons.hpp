#pragma once
// The overlay's and the settings window's line icons: drawn on a 24-unit grid in one colour, stroke 2,
// round caps and joins, no fill except their small filled parts.
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace parlo::ui::views {

enum class Icon {
    MicOff, HeadphonesOff, Pin, ClickThrough, Gear, AlignLeft, AlignRight, Lock,
    Message, Person, Speaker, ChevronRight, Mouse,
    PhoneIn, PhoneOff, Hash, Trash,
};

// Draws `icon` scaled into `box` (a square).
void paint_icon(QPainter& p, Icon icon, const QRectF& box, const QColor& colour);

}  // namespace parlo::ui::views

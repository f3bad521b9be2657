/*
 * Gives the settings window its look in two halves that have to agree. A style sheet template with
 * named colour tokens is filled in on each call and covers what Qt's sheet rules can describe,
 * while a proxy over Fusion paints the check marks, radio rings and focus rings by hand. The sheet
 * picks widgets by class, object name and the dynamic properties kind and status, so a widget
 * built elsewhere gets its look from the name or property it is given. Nothing here keeps state
 * between calls.
 */
#include "ui/views/settings_style.hpp"

#include "ui/views/look.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace parlo::ui::views {
namespace {

// Writes a colour in the form Qt style sheets read, with alpha from 0 to 255 as in the sheet's
// literal values: QColor(43, 45, 49) gives rgba(43, 45, 49, 255), and an alpha of 153 is 60%.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The window's own shades beside the overlay's.
const QColor window_back = look::rgb(0x1e1f22);
const QColor section_back = look::rgb(0x2b2d31);
const QColor field_border = look::rgb(0x3f4147);
const QColor label_text = look::rgb(0xdbdee1);
const QColor error_text = look::rgb(0xff8b8e);
const QColor notice_text = look::rgb(0x6fe09a);

}  // namespace

QString settings_style_sheet() {
    // Several sizes balance each other, so change them together. A line edit goes from a 1px
    // border with 7px 9px padding to 2px with 6px 8px on focus: 8 and 10 either way, so the text
    // stays put. Push buttons carry a transparent 2px border for the same reason, as focus then
    // only recolours it. The slider's 16px handle is the 8px groove plus the 4px it sticks out
    // above and below.
    QString s = QStringLiteral(R"(
#settingsContent, #settingsScroll, #settingsScroll > QWidget > QWidget { background: @back; }
QWidget { color: @text; font-family: "Segoe UI", "Helvetica Neue", "DejaVu Sans"; font-size: 13px; }
QLabel#title { font-size: 22px; font-weight: 700; }
QLabel#status { color: @muted; }
QLabel#status[status="connected"] { color: @accent; }
QLabel#status[status="error"], QLabel#status[status="waiting-discord"] { color: @error; }
QFrame#tabs { background: @section; border: 1px solid @line; border-radius: 10px; }
QTabBar::tab { background: transparent; color: @muted; border: 2px solid transparent; border-radius: 8px; padding: 6px 10px; margin: 0 2px; font-weight: 600; }
QTabBar::tab:hover { background: @btn_hover; color: @text; }
QTabBar::tab:selected, QTabBar::tab:selected:hover { background: @primary; color: #ffffff; }
QFrame[kind="section"] { background: @section; border: 1px solid @line; border-radius: 12px; }
QLabel[kind="heading"] { font-size: 15px; font-weight: 700; }
QLabel[kind="hint"], QLabel[kind="path"] { color: @muted; }
QLabel[kind="field"] { color: @label; font-weight: 600; }
QLabel[kind="value"] { color: @muted; }
QLabel[kind="notice"] { color: @notice; background: rgba(35, 165, 90, 38); border-radius: 8px; padding: 10px 12px; }
QLabel[kind="error"] { color: @error; background: rgba(242, 63, 67, 41); border-radius: 8px; padding: 10px 12px; }
QLabel[kind="empty"] { color: @muted; margin: 12px 4px; }
QPushButton { background: @field_border; color: @text; border: 2px solid transparent; border-radius: 8px; padding: 6px 10px; font-weight: 600; }
QPushButton:hover { background: @btn_hover; }
QPushButton:focus { border-color: @focus; }
QPushButton:disabled { color: rgba(242, 243, 245, 153); background: rgba(63, 65, 71, 153); }
QPushButton[kind="primary"] { background: @primary; }
QPushButton[kind="primary"]:hover { background: @primary_hover; }
QPushButton[kind="primary"]:disabled { background: rgba(88, 101, 242, 153); }
QPushButton#connectBig { background: @primary; color: #ffffff; border-radius: 12px; padding: 14px 16px; font-size: 17px; font-weight: 700; }
QPushButton#connectBig:hover { background: @primary_hover; }
QPushButton#connectBig:disabled { background: rgba(88, 101, 242, 179); color: rgba(255, 255, 255, 179); }
QPushButton#connectBig:focus { border-color: #ffffff; }
QPushButton#clearList:hover { background: rgba(242, 63, 67, 71); }
QToolButton#advanced { background: transparent; border: 2px solid transparent; border-radius: 6px; color: @label; font-size: 15px; font-weight: 700; padding: 0; }
QToolButton#advanced:hover { color: #ffffff; }
QToolButton#advanced:focus { border-color: @focus; }
QLineEdit { background: @back; color: @text; border: 1px solid @field_border; border-radius: 8px; padding: 7px 9px; selection-background-color: @primary; }
QLineEdit:focus { border: 2px solid @focus; padding: 6px 8px; }
QCheckBox, QRadioButton { color: @text; spacing: 10px; }
QRadioButton { font-weight: 700; spacing: 6px; }
QSlider::groove:horizontal { height: 8px; border-radius: 4px; background: @field_border; }
QSlider::sub-page:horizontal { height: 8px; border-radius: 4px; background: @primary; }
QSlider::handle:horizontal { background: @primary; width: 16px; height: 16px; margin: -4px 0; border-radius: 8px; border: 2px solid @primary; }
QSlider::handle:horizontal:focus { border-color: #ffffff; }
QListWidget { background: transparent; border: none; border-top: 1px solid @line; outline: none; }
QListWidget:focus { border-top: 1px solid @focus; }
QScrollBar:vertical { background: transparent; width: 8px; }
QScrollBar::handle:vertical { background: @thumb; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { height: 0; background: none; }
)");
    // Order matters where one token begins with another: @primary_hover has to come before
    // @primary, or the shorter one would match inside it and leave "rgba(…)_hover" in the sheet. A
    // new token needs the same check against the names already listed.
    const std::pair<const char*, QColor> tokens[] = {
        {"@back", window_back},        {"@section", section_back},         {"@text", look::text},
        {"@muted", look::muted},       {"@accent", look::accent},          {"@error", error_text},
        {"@notice", notice_text},      {"@line", look::line},              {"@btn_hover", look::btn_hover},
        {"@primary_hover", look::primary_hover}, {"@primary", look::primary}, {"@focus", look::primary},
        {"@field_border", field_border}, {"@label", label_text},           {"@thumb", look::scroll_thumb},
    };
    // Each pass replaces every occurrence in the whole sheet; a token missing from the table would
    // stay in the text as it is.
    for (const auto& [name, colour] : tokens) s.replace(QLatin1String(name), css(colour));
    return s;
}

void set_hint_text(QLabel* hint, const QString& text) {
    // Line height can only be set through markup here, so the text is escaped first: "a < b" shows
    // as typed instead of starting a tag. The accessible name gets the unescaped text, since a
    // screen reader should not read out entities.
    hint->setTextFormat(Qt::RichText);
    hint->setText(QStringLiteral("<p style=\"line-height: 118%; margin: 0\">%1</p>").arg(text.toHtmlEscaped()));
    hint->setAccessibleName(text);
}

// QProxyStyle takes ownership of the Fusion style passed to it. Fusion ships with Qt Widgets, so
// the base look does not depend on the platform's native style.
SettingsStyle::SettingsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int SettingsStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    // All four metrics share one value so that the indicators are square; drawPrimitive scales its
    // shapes to the rectangle that results from it.
    case PM_ExclusiveIndicatorHeight: return 14;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// Check boxes and radio buttons as the pages draw them: white when off, the
// primary colour when on, a ring of it around the one that has the keyboard.
void SettingsStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                                  const QWidget* widget) const {
    const bool box = element == PE_IndicatorCheckBox;
    const bool radio = element == PE_IndicatorRadioButton;
    if (!box && !radio) {
        // Skipping buttons covers push and tool buttons too, whose focus border comes from the
        // style sheet. A null widget passes the cast as null and gets the ring.
        if (element == PE_FrameFocusRect) {
            // Check boxes and radio buttons carry the ring on their indicator.
            if (qobject_cast<const QAbstractButton*>(widget)) return;
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            // The ring grows the given rectangle by 12 on each side and 3 above and below, so a 60
            // by 16 text gets one of 84 by 22.
            p->setPen(QPen(QColor(Qt::white), 2));
            p->setBrush(Qt::NoBrush);
            // Around a tab's text, with room to spare.
            p->drawRoundedRect(QRectF(option->rect).adjusted(-12, -3, 12, 3), 6, 6);
            p->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, p, widget);
        return;
    }
    const bool on = option->state & State_On;
    const bool enabled = option->state & State_Enabled;
    // The option's flag alone is not enough: the widget itself must hold the focus, and without a
    // widget no ring is drawn.
    const bool focused = (option->state & State_HasFocus) && widget && widget->hasFocus();
    // One pixel is kept free all round for the focus ring: a 14 by 14 indicator leaves a shape of
    // 12 by 12.
    const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Fades everything drawn from here on, ring and tick included, until restore().
    if (!enabled) p->setOpacity(0.5);
    if (focused) {
        p->setPen(QPen(look::primary, 2));
        p->setBrush(Qt::NoBrush);
        const QRectF ring = r.adjusted(-1, -1, 1, 1);
        if (radio) p->drawEllipse(ring);
        else p->drawRoundedRect(ring, 3, 3);
    }
    if (box) {
        // The half-pixel inset below puts the centre of the 1px outline in the middle of a pixel,
        // which keeps straight edges sharp under antialiasing.
        p->setPen(on ? QPen(look::primary, 1) : QPen(look::rgb(0x767676), 1));
        p->setBrush(on ? look::primary : QColor(Qt::white));
        p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        if (on) {
            QPainterPath tick;
            // The points are fractions of the box, so the tick scales with it. For a 12 by 12 box
            // at (1, 1) it runs from (3.64, 7.24) down to (6.04, 9.64) and up to (10.36, 4.6).
            tick.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
            tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
            tick.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.3);
            p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
        }
    } else {
        p->setPen(on ? QPen(look::primary, 1) : QPen(look::rgb(0x767676), 1));
        p->setBrush(Qt::white);
        p->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        if (on) {
            // A thick ring, not a filled dot: the white brush is still set, so the centre stays
            // white. In a 12px shape the ring's radius is 4.5, and the 2.5 pen covers 3.25 to
            // 5.75, which meets the outline at 5 to 6.
            p->setPen(QPen(look::primary, 2.5));
            p->drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
            p->setPen(Qt::NoPen);
        }
    }
    p->restore();
}

}  // namespace parlo::ui::views

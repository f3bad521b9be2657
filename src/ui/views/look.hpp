/*
 * Holds the shared colours, the font builder and the measurements that painting code reads.
 * Colours are written as hex values and unpacked by rgba() and rgb(), and lengths are plain
 * constants, some of them derived from others.
 */
#pragma once
// The overlay's colours, sizes and fonts, in one place.
#include <QColor>
#include <QFont>
#include <QStringList>

namespace parlo::ui::views::look {

// #RRGGBBAA as the style's colours are written.
inline QColor rgba(unsigned v) { return QColor::fromRgb((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }
// Moves the value up one byte and adds full opacity: 0xf2f3f5 becomes 0xf2f3f5ff.
inline QColor rgb(unsigned v) { return rgba((v << 8) | 0xff); }

inline const QColor text = rgb(0xf2f3f5);
inline const QColor muted = rgb(0xb5bac1);
inline const QColor accent = rgb(0x23a55a);
// The accent's green at alpha 0x73, which is 115 of 255 or about 45%.
inline const QColor accent_soft = rgba(0x23a55a73);
inline const QColor danger = rgb(0xf23f43);
inline const QColor bar = rgba(0x0f1013e6);
inline const QColor pill = rgba(0x16181ce0);
inline const QColor line = rgba(0xffffff14);
inline const QColor btn = rgb(0x2b2d31);
inline const QColor btn_hover = rgb(0x35373c);
inline const QColor primary = rgb(0x5865f2);
inline const QColor primary_hover = rgb(0x4752c4);

inline const QColor dot_idle = rgb(0x80848e);
inline const QColor dot_busy = rgb(0xf0b232);
inline const QColor avatar_back = rgb(0x2b2d31);
inline const QColor badge_back = rgba(0x000000db);
// These three repeat the accent's green at about 22, 70 and 60% opacity. They are separate
// literals, so a new accent must be entered here as well.
inline const QColor joined_back = rgba(0x23a55a38);
inline const QColor joined_ring = rgba(0x23a55ab3);
inline const QColor joined_glow = rgba(0x23a55a99);
inline const QColor leaving_text = rgb(0xf7a3a5);
// The back, ring and glow below likewise repeat the red of danger, each with its own alpha.
inline const QColor leaving_back = rgba(0xf23f4338);
inline const QColor leaving_ring = rgba(0xf23f43a6);
inline const QColor leaving_glow = rgba(0xf23f4380);
inline const QColor hover_outline = rgba(0x5865f2e6);
// Has the same value as line but is held separately, so changing one leaves the other alone.
inline const QColor hover_light = rgba(0xffffff14);
inline const QColor sheen = rgba(0xffffff42);
inline const QColor menu_hint = rgb(0xc9cdfb);
inline const QColor toast_back = rgba(0x0f1013f0);
inline const QColor toast_shadow = rgba(0x00000059);
inline const QColor text_button = rgb(0xa5b2ff);
inline const QColor card_back = rgba(0x111214f7);
inline const QColor card_item = rgb(0xdbdee1);
inline const QColor card_error = rgb(0xff8b8e);
inline const QColor card_shadow = rgba(0x0000008c);
inline const QColor scroll_thumb = rgba(0xffffff2e);

// The pages' font at a size in pixels (fractions allowed) and a CSS weight.
inline QFont font(double px, int weight, double letter_spacing_em = 0) {
    // The families are tried in order, and the style hint guides the choice when none of them is
    // installed.
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    // setPixelSize takes only whole numbers, so 13 is set in pixels while 12.5 becomes 9.375
    // points.
    if (px == double(int(px))) f.setPixelSize(int(px));
    else f.setPointSizeF(px * 72 / 96);  // the fractional sizes, at the usual 96 dots an inch
    f.setWeight(QFont::Weight(weight));
    // The spacing is relative to the size: 0.02 em at 13 pixels adds 0.26 pixels after each
    // letter.
    if (letter_spacing_em != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letter_spacing_em * px);
    return f;
}

// Sizes of the overlay, in pixels before the row scale.
inline constexpr double toolbar_margin = 8, toolbar_height = 40, toolbar_gap_below = 4;
// 8 + 40 + 4 = 52, so the list moves along when a toolbar measure changes.
inline constexpr double list_top = toolbar_margin + toolbar_height + toolbar_gap_below;
inline constexpr double list_pad_x = 8, list_pad_top = 4, list_pad_bottom = 12, list_edge = 6;
inline constexpr double row_pad = 3, avatar = 36, avatar_border = 2, ring = 3, row_gap = 8;
inline constexpr double badge = 18, badge_out = 3;
inline constexpr double pill_pad_x = 8, pill_pad_y = 4, pill_gap = 6, pill_radius = 8;
inline constexpr double icon_small = 14, hint_width = 14;
inline constexpr double tile_width = 76, tile_gap = 6, tile_inner_gap = 4, tile_pill_pad_x = 6, tile_pill_pad_y = 2;
inline constexpr double button = 26, button_gap = 2;

}  // namespace parlo::ui::views::look

// The overlay's painting: the toolbar, the rows, the empty panel, the toast.
#include "ui/views/overlay_view.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/avatar_loader.hpp"
#include "ui/views/icons.hpp"
#include "ui/views/look.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_parts.hpp"
#include "ui/views/overlay_texts.hpp"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

using namespace overlay_parts;

// Paints back to front: the cleared background, toolbar, rows or empty panel, card shadow, scroll
// thumb, toast. It draws from frame_ as refresh() left it and works out no layout of its own; the
// event's region decides which parts are worth drawing.
void OverlayView::paintEvent(QPaintEvent* e) {
    last_painted_ = e->region();
    QPainter p(this);
    // Source mode writes the transparent colour over the old pixels. Under SourceOver a
    // transparent fill changes nothing, and faded rows would pile up on their earlier selves. The
    // mode has to go back to SourceOver before anything else is drawn.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(e->rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The toolbar's rectangle is in widget coordinates, like the region, so it is tested and
    // painted before the list's transform is set. The extra pixel takes in its antialiased edge.
    if (e->region().intersects(frame_.toolbar.toAlignedRect().adjusted(-1, -1, 1, 1))) paint_toolbar(p);

    // From here to restore() the painter works in list units, with the same mapping as
    // to_widget(): scroll off first, then scale, then the viewport's corner. With the viewport at
    // y 60, scale 1.5 and scroll 20, list y 100 lands at 60 + 80 * 1.5 = 180. Another order of
    // these calls would scale the viewport's corner or leave the scroll unscaled.
    p.save();
    p.setClipRect(frame_.viewport);
    p.translate(frame_.viewport.topLeft());
    p.scale(frame_.scale, frame_.scale);
    p.translate(-frame_.scroll);
    // Each row's bounds were already turned into widget coordinates by refresh(), so they can be
    // held against the region although the painter is in list units.
    for (const Drawn& d : frame_.rows)
        if (d.opacity > 0.001 && e->region().intersects(d.bounds.toAlignedRect())) paint_row(p, d, e->region());
    // The empty panel is laid out in list units too, so it must be painted before restore().
    if (frame_.empty) paint_empty(p);
    p.restore();

    if (card_ && card_->isVisible()) {
        // The card's shadow, below it on the overlay.
        const QRectF box = QRectF(card_->geometry()).translated(0, 12);
        // A widget can't paint outside its own geometry, so the overlay draws this. With blur 32
        // the glow reaches 16 beyond a box that was shrunk by 8 and moved down by 12: 8 shows at
        // each side, 20 below, and nothing above the card's top edge.
        paint_glow(p, box.adjusted(8, 8, -8, -8), 10, 0, 32, look::card_shadow);
    }
    // The thumb lies in widget coordinates and keeps its 8 pixel thickness at any row size, hence
    // after restore(). An empty rectangle means the rows fit.
    if (!frame_.scroll_thumb.isEmpty()) {
        QPainterPath thumb;
        thumb.addRoundedRect(frame_.scroll_thumb, 4, 4);
        p.fillPath(thumb, look::scroll_thumb);
    }
    // Last, so that the toast covers rows and toolbar alike.
    if (!frame_.toast.isEmpty()) paint_toast(p);
}

// Draws the bar in widget coordinates from the rectangles compute() placed. Everything inside
// shares one painter opacity, and whatever alters the look without moving a rectangle has to be
// part of toolbar_signature(), or refresh() won't repaint it.
void OverlayView::paint_toolbar(QPainter& p) const {
    const OverlayLook& lk = model_.look();
    p.save();
    // Click-through is tested first and wins over pinned: at a look opacity of 0.8 the bar is
    // drawn at 0.624 when click-through is on, pinned or not.
    p.setOpacity(lk.opacity * (lk.click_through ? 0.78 : lk.pinned ? 0.92 : 1.0));
    QPainterPath bar;
    // Half a pixel inwards puts the middle of the 1 pixel outline on pixel centres, so the line
    // stays sharp and inside the toolbar.
    bar.addRoundedRect(frame_.toolbar.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(bar, look::bar);
    p.setPen(QPen(look::line, 1));
    p.drawPath(bar);
    p.setPen(Qt::NoPen);

    const OverlayStatus status = model_.state().status;
    // The halo goes under the dot and makes the 8 pixel dot a 14 pixel disc; it is kept for the
    // connected state.
    if (status == OverlayStatus::Connected) {
        p.setBrush(look::accent_soft);
        p.drawEllipse(frame_.dot.adjusted(-3, -3, 3, 3));
    }
    p.setBrush(dot_colour(status));
    p.drawEllipse(frame_.dot);

    p.setPen(look::text);
    p.setFont(title_font());
    const QString title = channel_title(model_.state());
    // compute() makes the box exactly as wide as the measured title when there is room. The half
    // pixel keeps rounding from cutting a title that fits.
    const QString cut = QFontMetricsF(title_font()).elidedText(title, Qt::ElideRight, frame_.channel_name.width() + 0.5);
    QTextOption option(Qt::AlignLeading | Qt::AlignVCenter);
    // The direction comes from the whole title, not the cut one, and the leading alignment follows
    // it, so a right-to-left name starts at the right of its box.
    option.setTextDirection(title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(frame_.channel_name, cut, option);

    // compute() fills either the lock or the four buttons, by the same flag, so each branch must
    // read its own rectangle.
    if (lk.click_through) {
        paint_icon(p, Icon::Lock, QRectF(frame_.lock.center() - QPointF(8, 8), QSizeF(16, 16)), look::muted);
    } else {
        // Both arrays follow the order of frame_.buttons: index 0 is the pin, 3 the settings. A
        // change of order here must be made in both, and wherever else the buttons are told apart
        // by index.
        const std::array<Icon, 4> icons{Icon::Pin, Icon::ClickThrough, lk.right_aligned ? Icon::AlignRight : Icon::AlignLeft, Icon::Gear};
        const std::array<OverlayPart, 4> parts{OverlayPart::Pin, OverlayPart::ClickThrough, OverlayPart::Align, OverlayPart::Settings};
        for (std::size_t i = 0; i < 4; ++i) {
            const QRectF& b = frame_.buttons[i];
            // The pin button stays lit while the overlay is pinned; the others light up under the
            // pointer alone.
            const bool lit = hover_.part == parts[i] || (i == 0 && lk.pinned);
            if (lit) {
                QPainterPath back;
                back.addRoundedRect(b, 6, 6);
                p.fillPath(back, look::btn_hover);
            }
            paint_icon(p, icons[i], QRectF(b.center() - QPointF(8, 8), QSizeF(16, 16)), lit ? look::text : look::muted);
        }
    }
    p.restore();
}

// Paints one row in list units, the avatar and the pill each with its own opacity and each skipped
// when the dirty region misses it. The region is in widget coordinates, so every part is converted
// before the test.
void OverlayView::paint_row(QPainter& p, const Drawn& d, const QRegion& dirty) const {
    const OverlayLook& lk = model_.look();
    // A part the dirty region misses is left alone (a speaking mark repaints the ring only).
    const auto touched = [&](const QRectF& part, double out) {
        // The margin is in list units and grows with the scale; the last pixel is a widget pixel
        // for antialiased edges.
        return dirty.intersects(to_widget(part.adjusted(-out, -out, out, out)).toAlignedRect().adjusted(-1, -1, 1, 1));
    };
    p.save();
    // While a row folds or unfolds, its parts are kept within the height it has at the moment,
    // with 20 units of room at the sides. Intersecting keeps the viewport's clip in force.
    if (d.extent < 1) p.setClipRect(d.geometry.row.adjusted(-20, 0, 20, 0), Qt::IntersectClip);
    p.setOpacity(d.opacity * lk.opacity);
    // The mute badge counts as part of the avatar here, since paint_avatar() draws both.
    if (touched(d.geometry.avatar.united(d.geometry.badge), look::ring + 1)) paint_avatar(p, d, d.geometry.avatar);
    // A faded overlay brings the pill back under the pointer: at opacity 0.6 and hover 0.5 it is
    // 0.6 + 0.4 * 0.5 = 0.8, and 1 at full hover. With names kept it is full throughout, while the
    // avatar still follows the look's opacity.
    const double pill_opacity = lk.keep_names ? 1.0 : lk.opacity + (1 - lk.opacity) * (d.has_menu ? d.hover : 0);
    // setOpacity() replaces the value set for the avatar instead of multiplying it, so the row's
    // own fade has to be put in again.
    p.setOpacity(d.opacity * pill_opacity);
    // The test uses the pill where it is really drawn, shifted by its nudge. The 16 units match
    // the margin refresh() gives a row's bounds and cover the glow, which reaches 8.
    if (touched(d.geometry.pill.translated(pill_nudge(d), 0), 16)) paint_pill(p, d);
    p.restore();
}

// Draws from the bottom up: speaking ring, back disc, then the picture (avatar 1) or the letter
// (avatar 2), and the badge on top. With any other value the bare back disc stands in until the
// loader has an answer.
void OverlayView::paint_avatar(QPainter& p, const Drawn& d, const QRectF& box) const {
    const auto& user = d.row.user;
    const bool gone = is_gone(d.row.presence);
    p.setPen(Qt::NoPen);
    if (user.speaking && !gone) {
        // The soft disc reaches out by the ring's width and the accent disc fills the box. The
        // back disc painted next covers the middle, which leaves an accent rim as wide as
        // avatar_border.
        p.setBrush(look::accent_soft);
        p.drawEllipse(box.adjusted(-look::ring, -look::ring, look::ring, look::ring));
        p.setBrush(look::accent);
        p.drawEllipse(box);
    }
    const QRectF inner = box.adjusted(look::avatar_border, look::avatar_border, -look::avatar_border, -look::avatar_border);
    QPainterPath circle;
    circle.addEllipse(inner);
    // The caller's opacity is kept because setOpacity() is absolute: a leaving row's 0.62 must
    // multiply the row's fade, not replace it.
    const double base = p.opacity();
    if (gone) p.setOpacity(base * 0.62);
    p.fillPath(circle, look::avatar_back);
    if (d.avatar == 1) {
        // The frame number was picked in compute(), while the picture is looked up anew here, so
        // both the pointer and the index are checked before use.
        if (const AvatarPicture* picture = avatars_.loaded(user); picture && d.frame < picture->frames.size()) {
            QImage shown = picture->frames[d.frame];
            if (gone) {
                // The work is done on a local image, so the loader's frame keeps its colours.
                // Grayscale8 holds no alpha; the conversion back gives a colour format to paint
                // the dimming on.
                shown = shown.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter dim(&shown);
                dim.fillRect(shown.rect(), QColor(0, 0, 0, int(255 * 0.28)));
            }
            // Cropped to cover the disc.
            const double side = std::min(shown.width(), shown.height());
            // The largest centred square of the image: for 128 x 96 the side is 96 and the source
            // starts at (16, 0), so the picture fills the disc without being stretched.
            const QRectF source((shown.width() - side) / 2, (shown.height() - side) / 2, side, side);
            p.save();
            p.setClipPath(circle, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(inner, shown, source);
            p.restore();
        }
    } else if (d.avatar == 2) {
        const LetterDisc letter = letter_disc(user);
        QColor colour = letter.colour;
        if (gone) {
            // Keeps 72 percent of the grey, in step with the 28 percent of black laid over a
            // leaving member's picture: a grey of 200 becomes 144.
            const int grey = int(qGray(colour.rgb()) * 0.72);
            colour = QColor(grey, grey, grey);
        }
        p.fillPath(circle, colour);
        p.save();
        p.setClipPath(circle, Qt::IntersectClip);
        p.setPen(gone ? QColor(184, 184, 184) : QColor(Qt::white));
        p.setFont(look::font(15, 700));
        p.drawText(inner, Qt::AlignCenter, letter.letter);
        p.restore();
    }
    // Back to the row's own opacity, so that the badge isn't faded a second time for a leaving
    // member.
    p.setOpacity(base);
    if (muted(user) || deafened(user)) {
        p.setPen(Qt::NoPen);
        p.setBrush(look::badge_back);
        p.drawEllipse(d.geometry.badge);
        // One badge has to serve both marks, and deafened wins. The colour follows the mark that
        // is shown: a member who is server muted but deafened by their own choice gets the
        // headphones in the ordinary colour.
        const bool deaf = deafened(user);
        const bool server = deaf ? user.server_deafened : user.server_muted;
        paint_icon(p, deaf ? Icon::HeadphonesOff : Icon::MicOff, QRectF(d.geometry.badge.center() - QPointF(6, 6), QSizeF(12, 12)),
                   server ? look::danger : look::muted);
    }
}

// Builds the pill in layers, each relying on what is already below it: glow, fill, state ring,
// hover light, sheen, hover outline, name, icons, menu hint. Every rectangle taken from the
// geometry must be moved by the same shift, or the parts drift apart when the pill is nudged.
void OverlayView::paint_pill(QPainter& p, const Drawn& d) const {
    const auto& user = d.row.user;
    const bool horizontal = model_.view_options().horizontal;
    const bool right = right_aligned();
    const QPointF shift(pill_nudge(d), 0);
    const QRectF pill = d.geometry.pill.translated(shift);
    QPainterPath path;
    path.addRoundedRect(pill, look::pill_radius, look::pill_radius);
    const bool joined = d.row.presence == Presence::Joined;
    const bool leaving = is_gone(d.row.presence);
    if (joined || leaving) {
        // Before the fill, because the glow's layers are filled shapes that also cover the pill's
        // inside. Spread 2 and blur 12 give layers reaching from 0.5 to 8 units outwards.
        paint_glow(p, pill, look::pill_radius, 2, 12, joined ? look::joined_glow : look::leaving_glow);
    }
    p.fillPath(path, joined ? look::joined_back : leaving ? look::leaving_back : look::pill);
    if (joined || leaving) {
        QPainterPath ring;
        // Half a unit outwards, so the 1 unit stroke lies just outside the pill's edge rather than
        // over its fill.
        ring.addRoundedRect(pill.adjusted(-0.5, -0.5, 0.5, 0.5), look::pill_radius + 0.5, look::pill_radius + 0.5);
        p.strokePath(ring, QPen(joined ? look::joined_ring : look::leaving_ring, 1));
    }
    if (d.has_menu && d.hover > 0) p.fillPath(path, with_alpha(look::hover_light, d.hover));
    // A negative sheen means that none is running; 0 is a real value, the start of the sweep.
    if (d.sheen >= 0) {
        const double width = pill.width();
        // The band is as wide as the pill and starts and ends wholly outside it. For a pill 100
        // wide the offset runs from -110 through 0 at half time to 110.
        const double offset = -1.1 * width + 2.2 * width * d.sheen;
        QLinearGradient band(pill.left() + offset, 0, pill.left() + offset + width, 0);
        band.setColorAt(0.25, Qt::transparent);
        band.setColorAt(0.5, look::sheen);
        band.setColorAt(0.75, Qt::transparent);
        p.save();
        // The band is filled as a rectangle, so the clip is what keeps it off the rounded corners.
        p.setClipPath(path, Qt::IntersectClip);
        p.fillRect(pill, band);
        p.restore();
    }
    if (d.has_menu && d.hover > 0) {
        QPainterPath outline;
        // The stroke's middle is 1.75 out and its width 1.5, which leaves a gap of one unit
        // between pill and outline.
        outline.addRoundedRect(pill.adjusted(-1.75, -1.75, 1.75, 1.75), look::pill_radius + 1.75, look::pill_radius + 1.75);
        p.strokePath(outline, QPen(with_alpha(look::hover_outline, d.hover), 1.5));
    }

    const bool dim = muted(user) || deafened(user);
    // Leaving outranks muted, so a muted member who leaves takes the leaving colour.
    const QColor colour = leaving ? look::leaving_text : dim ? look::muted : look::text;
    const QFont font = pill_font(horizontal);
    const QFontMetricsF fm(font);
    const QString name = shown_name(user);
    const QRectF name_box = d.geometry.name.translated(shift);
    const QString cut = fm.elidedText(name, Qt::ElideRight, name_box.width() + 0.5);
    p.save();
    // The name keeps to the part of its box that lies on the pill, so a pill narrower than the
    // name's box doesn't let the text spill out.
    p.setClipRect(name_box.intersected(pill), Qt::IntersectClip);
    if (leaving) p.setOpacity(p.opacity() * 0.78);
    p.setPen(colour);
    p.setFont(font);
    // A cut name starts at its own beginning: the left for most names, the right for right-to-left ones.
    const bool rtl = name.isRightToLeft();
    QTextOption option(Qt::AlignLeading | Qt::AlignVCenter);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(name_box, cut, option);
    if (leaving) {
        // The half unit of slack given to the cut can make the text a little wider than its box;
        // the line stops at the box.
        const double text_width = std::min(fm.horizontalAdvance(cut), name_box.width());
        const double left = rtl ? name_box.right() - text_width : name_box.left();
        // The option centres the text, so the baseline is the top plus half the spare height plus
        // the ascent, and the strike lies above it. With a box 20 high, font height 16, ascent 12
        // and strike position 4: 2 + 12 - 4 = 10.
        const double y = name_box.top() + (name_box.height() - fm.height()) / 2 + fm.ascent() - fm.strikeOutPos();
        p.setPen(QPen(colour, 1.5));
        p.drawLine(QPointF(left, y), QPointF(left + text_width, y));
    }
    p.restore();

    // Icons are packed without a hole: deafened takes slot 1 after a muted icon and slot 0 when
    // alone. This agrees with the count compute() puts in the row's metrics. The strip has no room
    // for them and shows none.
    std::size_t at = 0;
    if (!horizontal && muted(user))
        paint_icon(p, Icon::MicOff, d.geometry.icons[at++].translated(shift), user.server_muted ? look::danger : colour);
    if (!horizontal && deafened(user))
        paint_icon(p, Icon::HeadphonesOff, d.geometry.icons[at].translated(shift), user.server_deafened ? look::danger : colour);
    if (d.has_menu && !horizontal && d.geometry.hint.width() > 0.5) {
        const QRectF hint = d.geometry.hint.translated(shift);
        p.save();
        // The hint's box widens with the hover while the icon keeps its full size, so the clip
        // uncovers it bit by bit. It is anchored at the right edge in a right-aligned list.
        p.setClipRect(hint, Qt::IntersectClip);
        p.setOpacity(p.opacity() * d.hover);
        const QRectF icon = right ? QRectF(hint.right() - look::hint_width, hint.top(), look::hint_width, look::hint_width)
                                  : QRectF(hint.left(), hint.top(), look::hint_width, look::hint_width);
        paint_icon(p, Icon::Mouse, icon, look::menu_hint);
        p.restore();
    }
}

// Runs inside the list's transform, so the panel scales with the rows. The text was broken into
// lines by compute(); this only draws that layout.
void OverlayView::paint_empty(QPainter& p) const {
    const OverlayLook& lk = model_.look();
    p.save();
    p.setOpacity(lk.opacity);
    QPainterPath panel;
    panel.addRoundedRect(frame_.empty_panel, 10, 10);
    p.fillPath(panel, look::pill);
    p.setPen(look::muted);
    // The 12 and 14 are the panel's inner margins. compute() counts the same numbers into the text
    // width and the panel height, so they change together.
    if (frame_.empty_text) frame_.empty_text->draw(&p, frame_.empty_panel.topLeft() + QPointF(12, 14));
    if (!frame_.empty_button.isEmpty()) {
        // The frame stores the button's rectangle but not its kind, so the kind is worked out by
        // the rule compute() used. A non-empty rectangle rules out None, which leaves settings as
        // the other case.
        const bool connect = !model_.alone() && empty_panel_button(lk.has_credentials, model_.state().status) == EmptyButton::Connect;
        const bool hot = hover_.part == (connect ? OverlayPart::ConnectButton : OverlayPart::SettingsButton);
        if (connect) {
            QPainterPath button;
            button.addRoundedRect(frame_.empty_button, 12, 12);
            p.fillPath(button, hot ? look::primary_hover : look::primary);
            p.setPen(Qt::white);
            p.setFont(connect_font());
            p.drawText(frame_.empty_button, Qt::AlignCenter, connect_text());
        } else {
            p.setPen(hot ? QColor(Qt::white) : look::text_button);
            p.setFont(text_button_font());
            p.drawText(frame_.empty_button, Qt::AlignLeft | Qt::AlignVCenter, settings_text());
        }
    }
    p.restore();
}

// Painted in widget coordinates, at a size the row scale doesn't touch. The shadow reaches 9
// outwards and is moved down by 6, so up to 15 below the box, which fits the margins refresh()
// repaints around a toast.
void OverlayView::paint_toast(QPainter& p) const {
    p.save();
    paint_glow(p, frame_.toast.translated(0, 6), 8, 0, 18, with_alpha(look::toast_shadow, 0.5));
    QPainterPath box;
    box.addRoundedRect(frame_.toast.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, look::toast_back);
    p.strokePath(box, QPen(look::line, 1));
    p.setPen(look::text);
    p.setFont(toast_font());
    p.drawText(frame_.toast, Qt::AlignCenter, frame_.toast_text);
    p.restore();
}

}  // namespace parlo::ui::views

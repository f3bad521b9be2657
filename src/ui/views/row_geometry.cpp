/*
 * Computes the rectangles of one member row from its text measurements, either as a vertical row
 * or as a tile of the strip. Both start from the row and the avatar, hang the badge and the pill
 * on the avatar, and fit the name into what the pill has left. The functions keep no state, so
 * equal input gives equal geometry.
 */
#include "ui/views/row_geometry.hpp"

#include "ui/views/look.hpp"

#include <algorithm>

namespace parlo::ui::views {

using namespace look;

double list_row_height() { return avatar + 2 * row_pad; }

double strip_tile_height(double line_height) {
    return 2 * row_pad + avatar + tile_inner_gap + line_height + 2 * tile_pill_pad_y;
}

RowGeometry list_row(const RowMetrics& m, double top, double list_width, bool right, double extent) {
    RowGeometry g;
    const double width = std::max(0.0, list_width - 2 * list_pad_x);
    // Only the row's height follows `extent`. The avatar and pill keep their full size and
    // position below `top`, so at 0.5 they reach past the row's lower edge.
    g.row = QRectF(list_pad_x, top, width, list_row_height() * extent);
    const double centre = top + row_pad + avatar / 2;
    g.avatar = QRectF(right ? list_pad_x + width - avatar : list_pad_x, centre - avatar / 2, avatar, avatar);
    // The badge sits at the avatar's lower right corner whatever the alignment.
    g.badge = QRectF(g.avatar.left() + avatar - avatar_border + badge_out - badge, g.avatar.top() + avatar - avatar_border + badge_out - badge, badge, badge);

    // Two icons take the leading gap, two icon widths and 2 units between them; with none, the gap
    // goes too.
    const double icons_width = m.icons > 0 ? pill_gap + m.icons * icon_small + (m.icons - 1) * 2.0 : 0;
    // The gap grows together with the hint, so a closed hint adds nothing to the pill's width.
    const double hint_part = m.hint ? (pill_gap + hint_width) * m.hint_open : 0;
    const double content = std::max({m.line_height, m.icons > 0 ? icon_small : 0.0, m.hint ? icon_small : 0.0});
    const double height = content + 2 * pill_pad_y;
    const double max_width = std::max(0.0, width - 48);
    const double pill_width = std::min(2 * pill_pad_x + m.name_width + icons_width + hint_part, max_width);
    const double pill_left = right ? g.avatar.left() - row_gap - pill_width : g.avatar.right() + row_gap;
    g.pill = QRectF(pill_left, centre - height / 2, pill_width, height);
    // When the pill hits its maximum width, the name alone gives up room, down to zero; icons and
    // hint keep theirs.
    const double name_width = std::max(0.0, pill_width - 2 * pill_pad_x - icons_width - hint_part);
    const double inner_top = centre - content / 2;
    // Right-aligned pills run from right to left: name, icons, hint.
    const auto place = [&](double offset, double w, double h) {
        const double top_of = centre - h / 2;
        return right ? QRectF(g.pill.right() - pill_pad_x - offset - w, top_of, w, h)
                     : QRectF(g.pill.left() + pill_pad_x + offset, top_of, w, h);
    };
    g.name = place(0, name_width, m.line_height);
    g.name.moveTop(inner_top + (content - m.line_height) / 2);
    // The icons keep their own order (microphone, then headphones) on either side.
    const double group = m.icons > 0 ? icons_width - pill_gap : 0;
    for (int i = 0; i < m.icons && i < 2; ++i) {
        // On the right, offsets count leftwards from the pill's right edge, so the order is
        // reversed here. With two icons the first lies `icon_small + 2` further left than the
        // second, which touches the name's gap.
        const double offset = right ? name_width + pill_gap + group - (i + 1) * icon_small - i * 2.0
                                    : name_width + pill_gap + i * (icon_small + 2.0);
        g.icons[std::size_t(i)] = place(offset, icon_small, icon_small);
    }
    if (m.hint) g.hint = place(name_width + icons_width + pill_gap * m.hint_open, hint_width * m.hint_open, icon_small);
    return g;
}

RowGeometry strip_tile(const RowMetrics& m, double left, double extent) {
    RowGeometry g;
    // A tile collapses in width and keeps its height, the other way round from a vertical row. The
    // avatar stays full size and centred, so it overhangs a narrow tile equally on both sides.
    const double width = tile_width * extent;
    g.row = QRectF(left, list_pad_top, width, strip_tile_height(m.line_height));
    g.avatar = QRectF(left + (width - avatar) / 2, list_pad_top + row_pad, avatar, avatar);
    g.badge = QRectF(g.avatar.left() + avatar - avatar_border + badge_out - badge,
                     g.avatar.top() + avatar - avatar_border + badge_out - badge, badge, badge);
    // The pill never gets wider than the collapsing tile. Icons and hint are not laid out here, so
    // their rectangles stay empty.
    const double pill_width = std::min(2 * tile_pill_pad_x + m.name_width, width);
    const double height = m.line_height + 2 * tile_pill_pad_y;
    g.pill = QRectF(left + (width - pill_width) / 2, g.avatar.bottom() + tile_inner_gap, pill_width, height);
    g.name = QRectF(g.pill.left() + tile_pill_pad_x, g.pill.top() + tile_pill_pad_y,
                    std::max(0.0, pill_width - 2 * tile_pill_pad_x), m.line_height);
    return g;
}

}  // namespace parlo::ui::views

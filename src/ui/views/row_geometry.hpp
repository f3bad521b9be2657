#pragma once
// Where the parts of one member row lie, in the list's own units (before the
// row scale): the avatar with its badge, the name pill with the name, the
// status icons and the menu hint. A vertical row spans the list's width; a
// tile of the horizontal strip is a fixed-width column.
#include <QRectF>

#include <array>

namespace parlo::ui::views {

struct RowMetrics {
    double name_width = 0;   // the whole name in the pill's font
    double line_height = 0;  // the pill font's line
    int icons = 0;           // status icons drawn in the pill (0..2)
    bool hint = false;       // the menu hint is there (rows that open the card)
    double hint_open = 0;    // how far it has grown, 0..1
};

struct RowGeometry {
    QRectF row;       // the whole row or tile
    QRectF avatar;    // the avatar block (the ring lies around it)
    QRectF badge;
    QRectF pill;
    QRectF name;      // the room the name has (it is cut to it)
    std::array<QRectF, 2> icons{};
    QRectF hint;
};

// A vertical row at `top` in a list `list_width` wide; `extent` (0..1) is how
// much of its height it still takes while it collapses.
RowGeometry list_row(const RowMetrics& m, double top, double list_width, bool right_aligned, double extent);
// A tile of the strip whose left edge is at `left`.
RowGeometry strip_tile(const RowMetrics& m, double left, double extent);
// The height of a vertical row and of a tile.
double list_row_height();
double strip_tile_height(double line_height);

}  // namespace parlo::ui::views

/*
 * Flips the card to the other side of the pointer on each axis by itself, then clamps the result,
 * so a flipped card that would pass the opposite edge is still pulled back inside.
 */
#include "ui/views/card_placement.hpp"

#include <algorithm>

namespace parlo::ui::views {

CardPlacement place_card(const CardPlacementInput& p) {
    const bool flip_x = p.x + p.width > p.page_width - card_margin;
    const bool flip_y = p.y + p.height > p.page_height - card_margin;
    // The lower limit wins when the card is larger than the window.
    const auto clamp = [](int v, int size, int page) { return std::max(card_margin, std::min(v, page - size - card_margin)); };
    CardPlacement out;
    // With x 780, width 200 and page width 900, 980 passes 894, so left becomes 580, under the
    // limit of 694.
    out.left = clamp(flip_x ? p.x - p.width : p.x, p.width, p.page_width);
    out.top = clamp(flip_y ? p.y - p.height : p.y, p.height, p.page_height);
    out.origin = flip_y ? (flip_x ? CardOrigin::BottomRight : CardOrigin::BottomLeft)
                        : (flip_x ? CardOrigin::TopRight : CardOrigin::TopLeft);
    return out;
}

}  // namespace parlo::ui::views

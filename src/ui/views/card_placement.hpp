#pragma once
// Where the user card opens: at the pointer, flipped to the other side where
// it would cross an edge, and kept inside the window with a small margin.

namespace parlo::ui::views {

inline constexpr int card_margin = 6;

struct CardPlacementInput {
    int x = 0, y = 0;            // the right-click, in the window
    int width = 0, height = 0;   // the card's own size
    int page_width = 0, page_height = 0;
};

// The corner the card grows from when it opens.
enum class CardOrigin { TopLeft, TopRight, BottomLeft, BottomRight };

struct CardPlacement {
    int left = 0, top = 0;
    CardOrigin origin = CardOrigin::TopLeft;
    friend bool operator==(const CardPlacement&, const CardPlacement&) = default;
};

CardPlacement place_card(const CardPlacementInput& in);

}  // namespace parlo::ui::views

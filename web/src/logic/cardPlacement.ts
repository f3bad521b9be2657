export const CARD_MARGIN = 6;

export interface CardPlacementInput {
  x: number;
  y: number;
  width: number;
  height: number;
  pageWidth: number;
  pageHeight: number;
}

export interface CardPlacement {
  left: number;
  top: number;
  transformOrigin: string;
}

// Opens the card at the pointer, flipped to the other side where it would
// cross an edge, and kept inside the page with a small margin.
export function placeCard(p: CardPlacementInput): CardPlacement {
  const flipX = p.x + p.width > p.pageWidth - CARD_MARGIN;
  const flipY = p.y + p.height > p.pageHeight - CARD_MARGIN;
  const clamp = (v: number, size: number, page: number) =>
    Math.max(CARD_MARGIN, Math.min(v, page - size - CARD_MARGIN));
  return {
    left: clamp(flipX ? p.x - p.width : p.x, p.width, p.pageWidth),
    top: clamp(flipY ? p.y - p.height : p.y, p.height, p.pageHeight),
    transformOrigin: `${flipY ? 'bottom' : 'top'} ${flipX ? 'right' : 'left'}`,
  };
}

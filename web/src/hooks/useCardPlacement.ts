import { useEffect, useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';
import { placeCard, type CardPlacement } from '../logic/cardPlacement';

// Where the card at `card` goes for a click at (x, y): measured before it
// shows (hidden until then) and again whenever `resizedBy` changes, and
// given the focus once placed.
export function useCardPlacement(
  card: RefObject<HTMLElement | null>,
  x: number,
  y: number,
  resizedBy: readonly unknown[],
): CSSProperties {
  const [placement, setPlacement] = useState<CardPlacement | null>(null);

  useLayoutEffect(() => {
    const el = card.current;
    if (!el) return;
    setPlacement(
      placeCard({
        x,
        y,
        width: el.offsetWidth,
        height: el.offsetHeight,
        pageWidth: window.innerWidth,
        pageHeight: window.innerHeight,
      }),
    );
  }, [x, y, ...resizedBy]);

  // A hidden element cannot hold the focus: it is taken once placed.
  const placed = placement !== null;
  useEffect(() => {
    if (placed) card.current?.focus({ preventScroll: true });
  }, [card, placed]);

  return placement
    ? { left: placement.left, top: placement.top, transformOrigin: placement.transformOrigin }
    : { left: x, top: y, visibility: 'hidden' };
}

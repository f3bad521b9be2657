export const TOAST_MS = 1_800;
export const CARD_SUPPRESS_AFTER_TOAST_MS = 700;

// A right-click opens the card unless the click chord may be under way.
export function mayOpenCard(p: {
  clickThrough: boolean;
  now: number;
  // Monotonic time of the last click-through toast; null before the first.
  lastToastAt: number | null;
  primaryHeld: boolean;
}): boolean {
  if (p.clickThrough || p.primaryHeld) return false;
  return p.lastToastAt === null || p.now - p.lastToastAt >= CARD_SUPPRESS_AFTER_TOAST_MS;
}

export const TOAST_TEXT = { on: 'Click-through ON', off: 'Click-through OFF' } as const;

import { useState, type MouseEvent } from 'react';
import type { OverlayState, OverlayUser, SettingsView } from '../bridge/types';
import { mayOpenCard } from '../logic/cardRules';
import type { OverlayRow, Presence } from '../logic/rows';
import { usePrimaryButtonHeld } from './usePrimaryButtonHeld';

export interface OpenCard {
  // Counts the cards opened: each one starts afresh.
  seq: number;
  user: OverlayUser;
  presence: Presence;
  own: boolean;
  x: number;
  y: number;
}

// What a right-click is judged by when it would open a card.
export interface CardContext {
  clickThrough: boolean;
  meId: string | null;
  lastToastAt: number | null;
}

// The user card open over the overlay, if any: a right-click on a row opens
// it where the click was, unless a click chord may be under way.
export function useOverlayCard() {
  const [card, setCard] = useState<OpenCard | null>(null);
  const primaryHeld = usePrimaryButtonHeld();

  const open = (e: MouseEvent, row: OverlayRow, context: CardContext) => {
    e.preventDefault();
    const allowed = mayOpenCard({
      clickThrough: context.clickThrough,
      now: performance.now(),
      lastToastAt: context.lastToastAt,
      primaryHeld: primaryHeld.current || (e.buttons & 1) !== 0,
    });
    if (!allowed) return;
    setCard((open) => ({
      seq: (open?.seq ?? 0) + 1,
      user: row.user,
      presence: row.presence,
      own: context.meId !== null && row.user.id === context.meId,
      x: e.clientX,
      y: e.clientY,
    }));
  };

  return {
    shown: card,
    open,
    close: () => setCard(null),
    // A card open for a member who leaves closes: there is nobody left to
    // change the volume of. A card opened on a leaving row stays.
    followState: (state: OverlayState) =>
      setCard((open) =>
        open && !open.presence.startsWith('leaving') && !state.users.some((u) => u.id === open.user.id) ? null : open,
      ),
    // Click-through turning on closes it.
    followSettings: (view: SettingsView) => {
      if (view.click_through) setCard(null);
    },
  };
}

import type { KeyboardEvent } from 'react';

// Up and Down move the focus through a menu's items, round from the last to
// the first; from outside the items, Down goes to the first and Up to the
// last. Keys on `ownKeys` (a slider) are left to it.
export function moveFocusWithArrows(e: KeyboardEvent, menu: HTMLElement | null, ownKeys: Element | null): void {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  if (e.target === ownKeys) return;
  const items = Array.from(menu?.querySelectorAll<HTMLButtonElement>('.user-menu-item') ?? []);
  if (items.length === 0) return;
  e.preventDefault();
  const at = items.indexOf(document.activeElement as HTMLButtonElement);
  const step = e.key === 'ArrowDown' ? 1 : -1;
  const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
  items[next].focus();
}

import { useLayoutEffect, useState, type RefObject } from 'react';
import { rowWindow, WINDOW_FROM, type RowWindow } from '../logic/rowWindow';

// A row's first guess of its extent (avatar, border and padding; in the
// horizontal layout its width and gap) until one is measured.
const GUESS = { vertical: 46, horizontal: 70 };

interface Viewport {
  scroll: number;
  view: number;
}

// Which rows of the scrolled `list` to draw. `flat(i)`: row i takes no room
// (a quiet row of the "only speaking" layout). Null: draw every row.
export function useRowWindow(
  list: RefObject<HTMLElement | null>,
  count: number,
  flat: (i: number) => boolean,
  horizontal: boolean,
): RowWindow | null {
  const windowed = count >= WINDOW_FROM;
  const [port, setPort] = useState<Viewport>({ scroll: 0, view: 0 });
  const [extent, setExtent] = useState<number | null>(null);
  const [gap, setGap] = useState(0);

  // Follows scrolling and the list's size while the list is long.
  useLayoutEffect(() => {
    const el = list.current;
    if (!windowed || !el) return;
    // In a right-to-left row the scroll offset counts down from 0.
    const read = () =>
      setPort({
        scroll: Math.abs(horizontal ? el.scrollLeft : el.scrollTop),
        view: horizontal ? el.clientWidth : el.clientHeight,
      });
    read();
    setGap(horizontal ? parseFloat(getComputedStyle(el).columnGap) || 0 : 0);
    el.addEventListener('scroll', read, { passive: true });
    const resized = new ResizeObserver(read);
    resized.observe(el);
    return () => {
      el.removeEventListener('scroll', read);
      resized.disconnect();
    };
  }, [list, windowed, horizontal]);

  useLayoutEffect(() => setExtent(null), [horizontal]);

  const rowExtent = extent ?? (horizontal ? GUESS.horizontal : GUESS.vertical);
  const flatExtent = horizontal ? gap : 0;
  let win: RowWindow | null = null;
  if (windowed) {
    const sizes = new Array<number>(count);
    for (let i = 0; i < count; i++) sizes[i] = flat(i) ? flatExtent : rowExtent;
    // Drawn beyond the visible part: half a view on each side, for quick scrolls.
    win = rowWindow(sizes, gap, port.scroll, port.view, Math.max(port.view / 2, 2 * rowExtent));
  }

  // Measures a row's extent from the rows drawn: the distance between the
  // first and the last full one, over the full rows from one to the other.
  useLayoutEffect(() => {
    const el = list.current;
    if (!win || !el) return;
    const rows = [...el.querySelectorAll<HTMLElement>(':scope > .user-row')];
    const full = rows.map((_, k) => [k, !flat(win.first + k)] as const).filter(([, isFull]) => isFull);
    if (full.length < 2) return;
    const [a] = full[0];
    const [b] = full[full.length - 1];
    const at = (row: HTMLElement) => (horizontal ? row.offsetLeft : row.offsetTop);
    const flats = b - a - (full.length - 1);
    const measured = (Math.abs(at(rows[b]) - at(rows[a])) - flats * flatExtent) / (full.length - 1);
    if (measured > 0 && Math.abs(measured - rowExtent) > 0.5) setExtent(measured);
  });

  return win;
}

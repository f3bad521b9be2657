import { useEffect, type RefObject } from 'react';

// Closes a floating element (a card) on a press or a scroll outside it, on
// Escape, and when the window loses the focus or changes size. `close`
// must stay the same function (see useLatestCallback).
export function useDismissOnOutside(element: RefObject<HTMLElement | null>, close: () => void): void {
  useEffect(() => {
    const inside = (target: EventTarget | null) => target instanceof Node && !!element.current?.contains(target);
    const onPointer = (e: PointerEvent) => {
      if (!inside(e.target)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    const onScroll = (e: Event) => {
      if (!inside(e.target)) close();
    };
    const onLeave = () => close();
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('blur', onLeave);
    window.addEventListener('resize', onLeave);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('blur', onLeave);
      window.removeEventListener('resize', onLeave);
    };
  }, [element, close]);
}

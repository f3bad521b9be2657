import { useEffect, useRef, useState, type RefObject } from 'react';
import { TOAST_MS, TOAST_TEXT } from '../logic/cardRules';

export interface ClickThroughToast {
  text: string | null;
  // Monotonic time the last toast came; null before the first.
  lastShownAt: RefObject<number | null>;
  show: (clickThrough: boolean) => void;
}

// The short note that click-through turned on or off.
export function useClickThroughToast(): ClickThroughToast {
  // A new object for every toast, so a repeated one shows its full time again.
  const [toast, setToast] = useState<{ text: string } | null>(null);
  const lastShownAt = useRef<number | null>(null);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  const show = (clickThrough: boolean) => {
    lastShownAt.current = performance.now();
    setToast({ text: clickThrough ? TOAST_TEXT.on : TOAST_TEXT.off });
  };

  return { text: toast?.text ?? null, lastShownAt, show };
}

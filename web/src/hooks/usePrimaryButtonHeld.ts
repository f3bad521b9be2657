import { useEffect, useRef, type RefObject } from 'react';

// Whether the primary mouse button is down anywhere in the page (forgotten
// when the window loses the focus).
export function usePrimaryButtonHeld(): RefObject<boolean> {
  const held = useRef(false);
  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (e.button === 0) held.current = true;
    };
    const up = (e: MouseEvent) => {
      if (e.button === 0) held.current = false;
    };
    const reset = () => (held.current = false);
    window.addEventListener('mousedown', down, true);
    window.addEventListener('mouseup', up, true);
    window.addEventListener('blur', reset);
    return () => {
      window.removeEventListener('mousedown', down, true);
      window.removeEventListener('mouseup', up, true);
      window.removeEventListener('blur', reset);
    };
  }, []);
  return held;
}

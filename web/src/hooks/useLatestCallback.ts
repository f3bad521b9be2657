import { useCallback, useRef } from 'react';

// One function through all renders that calls the latest `fn` given: what
// it is handed to (a row, an effect's listener) never has to change.
export function useLatestCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  latest.current = fn;
  return useCallback((...args: A) => latest.current(...args), []);
}

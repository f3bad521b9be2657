import { useEffect, useRef } from 'react';
import { loadThenSubscribe, type EventHandler, type LoadPlan } from '../logic/loadThenSubscribe';
import { useBridge } from './bridgeContext';

// The one loading pattern of every view: initial calls, then the events.
// The plan's functions may change between renders (the latest ones are
// used); its list of events must keep its names and order.
export function useLoadThenSubscribe<T>(plan: LoadPlan<T>): void {
  const bridge = useBridge();
  const latest = useRef(plan);
  latest.current = plan;
  useEffect(() => {
    const names = latest.current.events.map(([name]) => name);
    return loadThenSubscribe(bridge, {
      load: () => latest.current.load(),
      apply: (result) => latest.current.apply(result),
      failed: (error) => latest.current.failed(error),
      events: names.map(
        (name, i) =>
          [name, (payload: unknown) => (latest.current.events[i][1] as (payload: unknown) => void)(payload)] as EventHandler,
      ),
    });
  }, [bridge]);
}

import type { HostBridge, Unlisten } from '../bridge/bridge';
import type { EventName, Events } from '../bridge/types';

// One event a view follows, with what it does with the event's payload.
export type EventHandler = { [E in EventName]: readonly [E, (payload: Events[E]) => void] }[EventName];

// An EventHandler whose payload type follows from the event's name.
export const on = <E extends EventName>(name: E, handler: (payload: Events[E]) => void) =>
  [name, handler] as unknown as EventHandler;

export interface LoadPlan<T> {
  // The view's initial calls (run them in parallel inside).
  load: () => Promise<T>;
  apply: (result: T) => void;
  failed: (error: unknown) => void;
  // Subscribed one after another, in this order, once loading has settled.
  events: ReadonlyArray<EventHandler>;
}

// Loads, applies the result only while still wanted, then subscribes in
// order. The returned function ends everything made so far, including a
// subscription that completes after it was called.
export function loadThenSubscribe<T>(bridge: HostBridge, plan: LoadPlan<T>): () => void {
  let live = true;
  const made: Unlisten[] = [];

  void (async () => {
    try {
      const result = await plan.load();
      if (live) plan.apply(result);
    } catch (error) {
      if (live) plan.failed(error);
    }
    for (const [name, handler] of plan.events) {
      if (!live) return;
      let unlisten: Unlisten;
      try {
        // The host's payloads are the event's type (see Events).
        const typed = handler as (payload: unknown) => void;
        unlisten = await bridge.listen(name, (payload) => {
          if (live) typed(payload);
        });
      } catch (error) {
        console.warn('could not follow', name, error);
        continue;
      }
      if (!live) {
        unlisten();
        return;
      }
      made.push(unlisten);
    }
  })();

  return () => {
    live = false;
    for (const unlisten of made.splice(0)) unlisten();
  };
}

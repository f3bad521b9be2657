import { OverlayFeed, type FeedStep } from '../logic/overlayFeed';
import type { HostBridge, Unlisten } from './bridge';

// The host object as the web channel exposes it: three slots and three
// signals, with JSON travelling as text in both directions. The page tells
// the host when it follows the events and when it is done with each one: the
// host sends the next overlay state only then, so states never pile up here.
// Overlay states come numbered, whole or as a change (see OverlayFeed); the
// views get them whole, as the `overlay-state` event.
export interface HostChannelObject {
  call(requestId: string, command: string, argsJson: string): void;
  listening(): void;
  handled(name: string): void;
  overlay_handled?(seq: number): void;
  reply: { connect(cb: (requestId: string, ok: boolean, payload: string) => void): void };
  event: { connect(cb: (name: string, payloadJson: string) => void): void };
  overlay?: { connect(cb: (seq: number, base: number, payloadJson: string) => void): void };
}

interface Waiter {
  resolve: (value: unknown) => void;
  reject: (reason: string) => void;
}

// Half the overlay states the host keeps on their way to a page.
export const TELL_AFTER = 8;

export function createChannelBridge(host: HostChannelObject): HostBridge {
  const waiting = new Map<string, Waiter>();
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  let nextId = 0;

  host.reply.connect((requestId, ok, payload) => {
    const waiter = waiting.get(requestId);
    if (!waiter) return;
    waiting.delete(requestId);
    if (!ok) {
      waiter.reject(payload);
      return;
    }
    try {
      waiter.resolve(JSON.parse(payload));
    } catch {
      waiter.reject('The program sent an unreadable answer.');
    }
  });

  const deliver = (name: string, payloadJson: string) => {
    const set = handlers.get(name);
    if (!set || set.size === 0) return;
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      console.warn('ignored an unreadable event', name);
      return;
    }
    for (const handler of [...set]) handler(payload);
  };
  const handle = (name: string, payload: unknown) => {
    for (const handler of [...(handlers.get(name) ?? [])]) handler(payload);
  };
  host.event.connect((name, payloadJson) => {
    try {
      deliver(name, payloadJson);
    } finally {
      host.handled(name);
    }
  });
  const feed = new OverlayFeed();
  // The host keeps up to 16 overlay states on their way to the page and
  // holds later ones (folded into one) until it hears which the page has
  // handled. Telling it costs a message each way, which in a speaking storm
  // costs more than the states themselves: the page tells it, at the next
  // frame, once half that many came since it last told, or when a whole
  // state came (those can be large), so the host never has to hold one while
  // the page keeps up.
  let handledSeq = 0;
  let untold = 0;
  let telling = false;
  const nextFrame: (run: () => void) => void =
    typeof requestAnimationFrame === 'function' ? (run) => requestAnimationFrame(run) : (run) => setTimeout(run, 16);
  const acknowledge = (seq: number, whole: boolean) => {
    handledSeq = Math.max(handledSeq, seq);
    untold++;
    if (telling || !(whole || untold >= TELL_AFTER)) return;
    telling = true;
    nextFrame(() => {
      telling = false;
      untold = 0;
      host.overlay_handled?.(handledSeq);
    });
  };
  host.overlay?.connect((seq, base, payloadJson) => {
    let step: FeedStep;
    try {
      step = feed.take(seq, base, JSON.parse(payloadJson));
    } catch {
      console.warn('ignored an unreadable overlay state');
      step = feed.lost();
    }
    try {
      if (step.kind === 'state') handle('overlay-state', step.state);
    } finally {
      if (step.kind === 'resync') host.listening();
      acknowledge(seq, base === 0);
    }
  });
  host.listening();

  return {
    invoke(command, args = {}) {
      const requestId = `r${++nextId}`;
      return new Promise((resolve, reject) => {
        waiting.set(requestId, { resolve, reject });
        try {
          host.call(requestId, command, JSON.stringify(args));
        } catch (error) {
          waiting.delete(requestId);
          reject(error instanceof Error ? error.message : String(error));
        }
      });
    },
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
      }
      // Wrap so that the same function may be subscribed twice and ended separately.
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      const unlisten: Unlisten = () => {
        handlers.get(event)?.delete(entry);
      };
      return Promise.resolve(unlisten);
    },
  };
}

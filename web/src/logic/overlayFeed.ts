import type { OverlayState, OverlayUser } from '../bridge/types';

// The host sends the overlay state numbered: whole (base 0), or as the
// change from the state numbered `base` while every member kept its place:
// the state's own fields and the members written again, as [place, member].
export interface OverlayChange {
  status: OverlayState['status'];
  message: string | null;
  channel: OverlayState['channel'];
  users: [number, OverlayUser][];
  me_id: string | null;
}

// The change applied to the state it starts from; null when it names a
// place the state does not have.
export function applyChange(state: OverlayState, change: OverlayChange): OverlayState | null {
  const users = state.users.slice();
  for (const [place, user] of change.users) {
    if (!Number.isInteger(place) || place < 0 || place >= users.length) return null;
    users[place] = user;
  }
  return { status: change.status, message: change.message, channel: change.channel, users, me_id: change.me_id };
}

// What the page does with one numbered message.
export type FeedStep =
  | { kind: 'state'; state: OverlayState } // show it
  | { kind: 'resync' } // ask the host for the whole state
  | { kind: 'skip' }; // nothing (a change while the whole state is on its way)

// The page's copy of the overlay state, kept from the numbered messages. A
// change applies only to the state it starts from; any other means the page
// lost its place: it asks once for the whole state and skips changes until
// that comes.
export class OverlayFeed {
  private seq: number | null = null;
  private state: OverlayState | null = null;
  private asked = false;

  take(seq: number, base: number, payload: unknown): FeedStep {
    if (base === 0) {
      this.seq = seq;
      this.state = payload as OverlayState;
      this.asked = false;
      return { kind: 'state', state: this.state };
    }
    const next = this.state && this.seq === base ? applyChange(this.state, payload as OverlayChange) : null;
    if (next) {
      this.seq = seq;
      this.state = next;
      return { kind: 'state', state: next };
    }
    return this.lost();
  }

  // A message the page could not read: its copy is no longer the host's.
  lost(): FeedStep {
    this.seq = null;
    this.state = null;
    if (this.asked) return { kind: 'skip' };
    this.asked = true;
    return { kind: 'resync' };
  }
}

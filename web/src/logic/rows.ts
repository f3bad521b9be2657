import type { OverlayState, OverlayUser } from '../bridge/types';

// How a displayed row relates to the channel: present, recently joined,
// gone but still shown, or fading out just before removal.
export type Presence = 'active' | 'joined' | 'leaving' | 'leaving-out';

export interface OverlayRow {
  user: OverlayUser;
  presence: Presence;
}

export const JOIN_HIGHLIGHT_MS = 30_000;
export const LEAVING_MS = 60_000;
export const FADE_OUT_MS = 320;

export interface RowMerge {
  rows: OverlayRow[];
  // Set when the channel changed: every pending timer must go.
  reset: boolean;
  joined: string[];
  rejoined: string[];
  leaving: string[];
}

const isGone = (p: Presence) => p === 'leaving' || p === 'leaving-out';

// Every field the row draws, compared one by one (without building key
// lists: a full channel compares thousands of users per state).
function sameUser(a: OverlayUser, b: OverlayUser): boolean {
  if (a === b) return true;
  for (const key in b) if (a[key as keyof OverlayUser] !== b[key as keyof OverlayUser]) return false;
  for (const key in a) if (!(key in b)) return false;
  return true;
}

// The row as it was when nothing about it changed, so the view can skip it:
// a speaking change in a full channel then redraws one row, not all of them.
function keepRow(row: OverlayRow, user: OverlayUser): OverlayRow {
  return sameUser(row.user, user) ? row : { user, presence: row.presence };
}

// One step of the row tracking: the rows shown so far and the channel seen
// last, merged with a new overlay state.
export function mergeRows(
  rows: readonly OverlayRow[],
  lastChannelKey: string | null,
  state: OverlayState,
): RowMerge {
  const key = state.channel ? state.channel.id : null;
  if (key !== lastChannelKey) {
    return {
      rows: state.users.map((user) => ({ user, presence: 'active' as const })),
      reset: true,
      joined: [],
      rejoined: [],
      leaving: [],
    };
  }

  const incoming = new Map(state.users.map((u) => [u.id, u]));
  const joined: string[] = [];
  const rejoined: string[] = [];
  const leaving: string[] = [];
  const next: OverlayRow[] = [];
  let matched = 0;

  for (const row of rows) {
    const user = incoming.get(row.user.id);
    if (user) {
      matched++;
      if (isGone(row.presence)) {
        rejoined.push(user.id);
        next.push({ user, presence: 'joined' });
      } else {
        next.push(keepRow(row, user));
      }
    } else if (isGone(row.presence)) {
      next.push(row);
    } else {
      // Gone from the channel, a member speaks no more, and no later
      // speaking event reaches their row.
      leaving.push(row.user.id);
      next.push({ user: row.user.speaking ? { ...row.user, speaking: false } : row.user, presence: 'leaving' });
    }
  }

  // Every member already has a row (the usual case: a speaking or mute change).
  if (matched === state.users.length) return { rows: next, reset: false, joined, rejoined, leaving };

  const hasRow = new Set(next.map((r) => r.user.id));
  state.users.forEach((user, index) => {
    if (hasRow.has(user.id)) return;
    joined.push(user.id);
    const row: OverlayRow = { user, presence: 'joined' };
    if (index === 0) {
      next.unshift(row);
    } else {
      let at = -1;
      for (let i = index - 1; i >= 0 && at < 0; i--) {
        const before = state.users[i].id;
        if (hasRow.has(before)) at = lastIndexOf(next, before);
      }
      if (at < 0) next.push(row);
      else next.splice(at + 1, 0, row);
    }
    hasRow.add(user.id);
  });

  return { rows: next, reset: false, joined, rejoined, leaving };
}

function lastIndexOf(rows: readonly OverlayRow[], id: string): number {
  for (let i = rows.length - 1; i >= 0; i--) if (rows[i].user.id === id) return i;
  return -1;
}

export function endJoinHighlight(rows: readonly OverlayRow[], id: string): OverlayRow[] {
  return rows.map((r) => (r.user.id === id && r.presence === 'joined' ? { ...r, presence: 'active' } : r));
}

export function startFadeOut(rows: readonly OverlayRow[], id: string): OverlayRow[] {
  return rows.map((r) => (r.user.id === id ? { ...r, presence: 'leaving-out' } : r));
}

export function removeRows(rows: readonly OverlayRow[], id: string): OverlayRow[] {
  return rows.filter((r) => r.user.id !== id);
}

// The members of `next` that are new objects at the same places as in
// `before`, when nothing else changed (the same members in the same order,
// the same status, message, channel and own id); null otherwise. A state
// built from a change keeps the other members' objects, so this costs one
// comparison a member.
export function changedInPlace(before: OverlayState, next: OverlayState): OverlayUser[] | null {
  if (
    before.status !== next.status ||
    before.message !== next.message ||
    before.me_id !== next.me_id ||
    before.channel?.id !== next.channel?.id ||
    before.channel?.name !== next.channel?.name ||
    before.users.length !== next.users.length
  )
    return null;
  const changed: OverlayUser[] = [];
  for (let i = 0; i < next.users.length; i++) {
    const user = next.users[i];
    if (user === before.users[i]) continue;
    if (user.id !== before.users[i].id || changed.length >= 16) return null;
    changed.push(user);
  }
  return changed;
}

// True when `next` differs from `before` in its speaking mark alone.
export function onlySpeakingChanged(before: OverlayUser, next: OverlayUser): boolean {
  if (before.speaking === next.speaking) return false;
  for (const key in next) {
    if (key !== 'speaking' && before[key as keyof OverlayUser] !== next[key as keyof OverlayUser]) return false;
  }
  for (const key in before) if (!(key in next)) return false;
  return true;
}

// Where a member's speaking mark is drawn straight onto their row, without
// drawing the row again (see hooks/speakingMarks).
export interface SpeakingMarks {
  show(id: string, speaking: boolean): void;
}

type TimerKind = 'join' | 'leave' | 'removal';

// Owns the rows and the three per-member timer tables. The view feeds it
// overlay states and re-renders whenever it reports new rows.
export class RowTracker {
  private rows: OverlayRow[] = [];
  private channelKey: string | null = null;
  private readonly timers: Record<TimerKind, Map<string, ReturnType<typeof setTimeout>>> = {
    join: new Map(),
    leave: new Map(),
    removal: new Map(),
  };

  private readonly byId = new Map<string, OverlayRow>();
  private readonly rowListeners = new Map<string, Set<() => void>>();

  constructor(
    private readonly onChange: (rows: OverlayRow[]) => void,
    private readonly marks?: SpeakingMarks,
  ) {}

  current(): OverlayRow[] {
    return this.rows;
  }

  // The newest row of a member, and a way to hear of it changing alone
  // (see `patch`), so that its row redraws without the others.
  rowOf(id: string): OverlayRow | undefined {
    return this.byId.get(id);
  }

  subscribeRow(id: string, listener: () => void): () => void {
    let set = this.rowListeners.get(id);
    if (!set) this.rowListeners.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      set!.delete(listener);
      if (set!.size === 0) this.rowListeners.delete(id);
    };
  }

  // Members whose data changed while every member kept its place (a speaking
  // or mute mark): their rows take the new data and the list itself is not
  // reported as changed. A member whose speaking mark alone changed has it
  // drawn through `marks`, when there are marks; any other member's
  // listeners hear of it. False when one of them has no row (the caller
  // then goes through `update`).
  patch(users: readonly OverlayUser[]): boolean {
    if (users.some((u) => !this.byId.has(u.id))) return false;
    const changed = new Map<string, OverlayRow>();
    for (const user of users) changed.set(user.id, { user, presence: this.byId.get(user.id)!.presence });
    this.rows = this.rows.map((r) => changed.get(r.user.id) ?? r);
    const redraw: string[] = [];
    for (const [id, row] of changed) {
      const before = this.byId.get(id)!.user;
      this.byId.set(id, row);
      if (this.marks && onlySpeakingChanged(before, row.user)) this.marks.show(id, row.user.speaking);
      else redraw.push(id);
    }
    for (const id of redraw) for (const listener of [...(this.rowListeners.get(id) ?? [])]) listener();
    return true;
  }

  update(state: OverlayState): void {
    const merge = mergeRows(this.rows, this.channelKey, state);
    this.channelKey = state.channel ? state.channel.id : null;
    if (merge.reset) this.cancelAll();
    for (const id of merge.rejoined) {
      this.cancel('leave', id);
      this.cancel('removal', id);
      this.startJoin(id);
    }
    for (const id of merge.joined) this.startJoin(id);
    for (const id of merge.leaving) {
      // A ring drawn through `marks` goes with the member: the row's data no
      // longer speaks, and React sees no change to write.
      this.marks?.show(id, false);
      this.cancel('join', id);
      this.cancel('leave', id);
      this.cancel('removal', id);
      this.start('leave', id, LEAVING_MS, () => {
        this.set(startFadeOut(this.rows, id));
        this.start('removal', id, FADE_OUT_MS, () => this.set(removeRows(this.rows, id)));
      });
    }
    this.set(merge.rows);
  }

  dispose(): void {
    this.cancelAll();
  }

  private startJoin(id: string) {
    this.cancel('join', id);
    this.start('join', id, JOIN_HIGHLIGHT_MS, () => this.set(endJoinHighlight(this.rows, id)));
  }

  private start(kind: TimerKind, id: string, ms: number, fire: () => void) {
    const table = this.timers[kind];
    table.set(
      id,
      setTimeout(() => {
        table.delete(id);
        fire();
      }, ms),
    );
  }

  private cancel(kind: TimerKind, id: string) {
    const table = this.timers[kind];
    const handle = table.get(id);
    if (handle !== undefined) clearTimeout(handle);
    table.delete(id);
  }

  private cancelAll() {
    for (const table of Object.values(this.timers)) {
      for (const handle of table.values()) clearTimeout(handle);
      table.clear();
    }
  }

  private set(rows: OverlayRow[]) {
    this.rows = rows;
    this.byId.clear();
    for (const row of rows) if (!this.byId.has(row.user.id)) this.byId.set(row.user.id, row);
    this.onChange(rows);
  }
}

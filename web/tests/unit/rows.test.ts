import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleUser } from '../../src/preview/sampleData';
import type { OverlayState, OverlayUser } from '../../src/bridge/types';
import { changedInPlace, mergeRows, RowTracker, type OverlayRow, type Presence } from '../../src/logic/rows';

const user = (name: string) => sampleUser(`id-${name}`, name);
const state = (names: string[], channel: string | null = 'c1'): OverlayState => ({
  status: 'connected',
  message: null,
  channel: channel ? { id: channel, name: channel } : null,
  users: names.map(user),
  me_id: null,
});
// Rows written as "Ana", "Dan:joined", "Ben:leaving".
const rows = (spec: string[]): OverlayRow[] =>
  spec.map((s) => {
    const [name, presence = 'active'] = s.split(':');
    return { user: user(name), presence: presence as Presence };
  });
const show = (r: OverlayRow[]) => r.map((x) => (x.presence === 'active' ? x.user.display_name : `${x.user.display_name}:${x.presence}`));

describe('mergeRows', () => {
  it.each([
    {
      name: 'a member who left stays in place; a new one goes after the nearest earlier member',
      before: ['Ana', 'Ben', 'Cid'],
      next: ['Ana', 'Dan', 'Cid'],
      after: ['Ana', 'Dan:joined', 'Ben:leaving', 'Cid'],
      joined: ['id-Dan'], rejoined: [], leaving: ['id-Ben'],
    },
    {
      name: 'the first member of the new state goes to the very top',
      before: ['Ben', 'Cid'],
      next: ['Ana', 'Ben', 'Cid'],
      after: ['Ana:joined', 'Ben', 'Cid'],
      joined: ['id-Ana'], rejoined: [], leaving: [],
    },
    {
      name: 'several newcomers in a row keep their order',
      before: ['Ana'],
      next: ['Ana', 'Dan', 'Eve'],
      after: ['Ana', 'Dan:joined', 'Eve:joined'],
      joined: ['id-Dan', 'id-Eve'], rejoined: [], leaving: [],
    },
    {
      name: 'a leaving member who comes back turns joined at the old place',
      before: ['Ana', 'Ben:leaving', 'Cid'],
      next: ['Ana', 'Cid', 'Ben'],
      after: ['Ana', 'Ben:joined', 'Cid'],
      joined: [], rejoined: ['id-Ben'], leaving: [],
    },
    {
      name: 'a fading member who comes back is rejoined too',
      before: ['Ana', 'Ben:leaving-out'],
      next: ['Ana', 'Ben'],
      after: ['Ana', 'Ben:joined'],
      joined: [], rejoined: ['id-Ben'], leaving: [],
    },
    {
      name: 'rows already leaving are kept unchanged and not noted again',
      before: ['Ana', 'Ben:leaving', 'Cid:leaving-out'],
      next: ['Ana'],
      after: ['Ana', 'Ben:leaving', 'Cid:leaving-out'],
      joined: [], rejoined: [], leaving: [],
    },
    {
      name: 'a joined member keeps its highlight while present',
      before: ['Ana', 'Dan:joined'],
      next: ['Ana', 'Dan'],
      after: ['Ana', 'Dan:joined'],
      joined: [], rejoined: [], leaving: [],
    },
  ])('$name', ({ before, next, after, joined, rejoined, leaving }) => {
    const merge = mergeRows(rows(before), 'c1', state(next));
    expect(show(merge.rows)).toEqual(after);
    expect(merge.reset).toBe(false);
    expect({ joined: merge.joined, rejoined: merge.rejoined, leaving: merge.leaving }).toEqual({ joined, rejoined, leaving });
  });

  it.each([
    { name: 'first arrival of a channel', last: null, before: [], channel: 'c1' },
    { name: 'switching channels while someone is leaving', last: 'c1', before: ['Ana', 'Ben:leaving'], channel: 'c2' },
    { name: 'leaving the channel', last: 'c1', before: ['Ana', 'Dan:joined'], channel: null },
  ])('a channel change resets every row to active: $name', ({ last, before, channel }) => {
    const merge = mergeRows(rows(before), last, state(channel ? ['Cid', 'Eve'] : [], channel));
    expect(merge.reset).toBe(true);
    expect(show(merge.rows)).toEqual(channel ? ['Cid', 'Eve'] : []);
  });

  it('keeps the row objects of members whose data did not change, and only those', () => {
    const before = rows(['Ana', 'Ben', 'Cid', 'Dan:joined']);
    const next = state(['Ana', 'Ben', 'Cid', 'Dan']);
    next.users[1] = { ...next.users[1], speaking: true };
    next.users[2] = { ...next.users[2], volume: 55 };
    const merge = mergeRows(before, 'c1', next);
    expect(merge.rows.map((r, i) => r === before[i])).toEqual([true, false, false, true]);
    expect(merge.rows[1].user.speaking).toBe(true);
    expect(merge.rows[2].user.volume).toBe(55);
  });

  it('takes the new member data for present members and keeps the last known data for leaving ones', () => {
    const before = rows(['Ana', 'Ben']);
    const next = state(['Ana']);
    next.users[0] = { ...next.users[0], speaking: true };
    const merge = mergeRows(before, 'c1', next);
    expect(merge.rows[0].user.speaking).toBe(true);
    expect(merge.rows[1].user).toBe(before[1].user);
  });

  it('a member who leaves while speaking shows no speaking mark on the leaving row, whatever comes after', () => {
    vi.useFakeTimers();
    const rings: string[] = [];
    const tracker = new RowTracker(() => {}, { show: (id, on) => rings.push(`${id} ${on}`) });
    const speaking = (names: string[], talkers: string[]) => {
      const s = state(names);
      s.users = s.users.map((u) => ({ ...u, speaking: talkers.includes(u.display_name) }));
      return s;
    };
    const benSpeaks = () => tracker.rowOf('id-Ben')?.user.speaking;
    tracker.update(speaking(['Ana', 'Ben'], ['Ben']));
    expect(benSpeaks()).toBe(true);
    // Rings drawn straight onto the row go as well.
    tracker.update(speaking(['Ana'], []));
    expect(rings).toEqual(['id-Ben false']);
    for (const next of [speaking(['Ana'], []), speaking(['Ana'], ['Ana']), speaking(['Ana', 'Cid'], ['Cid'])]) {
      tracker.update(next);
      expect(tracker.rowOf('id-Ben')?.presence).toBe('leaving');
      expect(benSpeaks()).toBe(false);
    }
    vi.advanceTimersByTime(60_000);
    expect(tracker.rowOf('id-Ben')?.presence).toBe('leaving-out');
    expect(benSpeaks()).toBe(false);
    tracker.dispose();
    vi.useRealTimers();
  });
});

describe('RowTracker timers', () => {
  let seen: string[][];
  let tracker: RowTracker;
  beforeEach(() => {
    vi.useFakeTimers();
    seen = [];
    tracker = new RowTracker((r) => seen.push(show(r)));
  });
  afterEach(() => {
    tracker.dispose();
    vi.useRealTimers();
  });
  const now = () => seen[seen.length - 1];

  it('ends a join highlight after 30 s', () => {
    tracker.update(state(['Ana']));
    tracker.update(state(['Ana', 'Dan']));
    vi.advanceTimersByTime(29_999);
    expect(now()).toEqual(['Ana', 'Dan:joined']);
    vi.advanceTimersByTime(1);
    expect(now()).toEqual(['Ana', 'Dan']);
  });

  it('shows a leaving member for 60 s, fades it for 320 ms, then removes it', () => {
    tracker.update(state(['Ana', 'Ben']));
    tracker.update(state(['Ana']));
    vi.advanceTimersByTime(59_999);
    expect(now()).toEqual(['Ana', 'Ben:leaving']);
    vi.advanceTimersByTime(1);
    expect(now()).toEqual(['Ana', 'Ben:leaving-out']);
    vi.advanceTimersByTime(319);
    expect(now()).toEqual(['Ana', 'Ben:leaving-out']);
    vi.advanceTimersByTime(1);
    expect(now()).toEqual(['Ana']);
  });

  it('a member who rejoins within 60 s keeps the place and gets a fresh 30 s highlight', () => {
    tracker.update(state(['Ana', 'Ben', 'Cid']));
    tracker.update(state(['Ana', 'Cid']));
    vi.advanceTimersByTime(50_000);
    tracker.update(state(['Ana', 'Cid', 'Ben']));
    expect(now()).toEqual(['Ana', 'Ben:joined', 'Cid']);
    vi.advanceTimersByTime(20_000); // past the old leave deadline: nothing fades
    expect(now()).toEqual(['Ana', 'Ben:joined', 'Cid']);
    vi.advanceTimersByTime(10_000);
    expect(now()).toEqual(['Ana', 'Ben', 'Cid']);
  });

  it('a rejoin during the fade cancels the removal', () => {
    tracker.update(state(['Ana', 'Ben']));
    tracker.update(state(['Ana']));
    vi.advanceTimersByTime(60_100);
    expect(now()).toEqual(['Ana', 'Ben:leaving-out']);
    tracker.update(state(['Ana', 'Ben']));
    vi.advanceTimersByTime(1_000);
    expect(now()).toEqual(['Ana', 'Ben:joined']);
  });

  it('a channel switch drops leaving rows at once and cancels their timers', () => {
    tracker.update(state(['Ana', 'Ben']));
    tracker.update(state(['Ana']));
    tracker.update(state(['Cid', 'Dan'], 'c2'));
    expect(now()).toEqual(['Cid', 'Dan']);
    const updates = seen.length;
    vi.advanceTimersByTime(120_000);
    expect(seen.length).toBe(updates);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('a member changing alone', () => {
  const base = state(['Ana', 'Ben', 'Cid']);
  const speaking = (s: OverlayState, i: number): OverlayState => ({
    ...s,
    users: s.users.map((u, k) => (k === i ? { ...u, speaking: true } : u)),
  });

  it.each([
    ['one mark', speaking(base, 1), ['id-Ben']],
    ['nothing', { ...base, users: base.users.slice() }, []],
    ['a member replaced by another', { ...base, users: [base.users[0], user('Dan'), base.users[2]] }, null],
    ['a member more', { ...base, users: [...base.users, user('Dan')] }, null],
    ['the status', { ...speaking(base, 1), status: 'error' }, null],
    ['the channel', { ...speaking(base, 1), channel: { id: 'c2', name: 'c2' } }, null],
    ['every member parsed anew', { ...state(['Ana', 'Ben', 'Cid']) }, ['id-Ana', 'id-Ben', 'id-Cid']],
  ])('%s', (_what, next, expected) => {
    expect(changedInPlace(base, next)?.map((u) => u.id) ?? null).toEqual(expected);
  });

  it('patches that row alone: its listener hears it, the list is not reported, and later merges start from it', () => {
    const reported: OverlayRow[][] = [];
    const tracker = new RowTracker((r) => reported.push(r));
    tracker.update(base);
    const heard: string[] = [];
    tracker.subscribeRow('id-Ben', () => heard.push('Ben'));
    tracker.subscribeRow('id-Ana', () => heard.push('Ana'));
    const next = speaking(base, 1);
    expect(tracker.patch(changedInPlace(base, next)!)).toBe(true);
    expect(heard).toEqual(['Ben']);
    expect(reported).toHaveLength(1);
    expect(tracker.rowOf('id-Ben')?.user.speaking).toBe(true);
    expect(tracker.rowOf('id-Ana')).toBe(reported[0][0]);
    expect(tracker.patch([user('Zed')])).toBe(false);
    // The next whole state keeps Ben's row as patched when nothing about him changed.
    tracker.update(next);
    expect(tracker.current()[1]).toBe(tracker.rowOf('id-Ben'));
    expect(show(tracker.current())).toEqual(['Ana', 'Ben', 'Cid']);
    tracker.dispose();
  });

  // With marks, a speaking mark alone is drawn onto the row and its listener
  // hears nothing; any other change of the member is the row's to draw.
  it.each<[string, Partial<OverlayUser>, [string, boolean][], string[]]>([
    ['the speaking mark alone', { speaking: true }, [['id-Ben', true]], []],
    ['the speaking mark going', { speaking: false }, [['id-Ben', false]], []],
    ['a mute mark', { self_muted: true }, [], ['Ben']],
    ['the speaking and a mute mark at once', { speaking: true, self_muted: true }, [], ['Ben']],
    ['the volume', { volume: 150 }, [], ['Ben']],
  ])('with marks: %s', (_what, patch, marked, heard) => {
    const drawn: [string, boolean][] = [];
    const tracker = new RowTracker(() => {}, { show: (id, on) => drawn.push([id, on]) });
    const first = base.users.map((u, i) => (i === 1 && patch.speaking === false ? { ...u, speaking: true } : u));
    tracker.update({ ...base, users: first });
    const listened: string[] = [];
    tracker.subscribeRow('id-Ben', () => listened.push('Ben'));
    const next = { ...base, users: first.map((u, i) => (i === 1 ? { ...u, ...patch } : u)) };
    expect(tracker.patch(changedInPlace({ ...base, users: first }, next)!)).toBe(true);
    expect(drawn).toEqual(marked);
    expect(listened).toEqual(heard);
    // Whichever way it was drawn, the row holds the newest data.
    expect(tracker.rowOf('id-Ben')?.user).toEqual(next.users[1]);
    tracker.dispose();
  });
});

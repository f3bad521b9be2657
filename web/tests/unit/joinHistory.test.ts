import { describe, expect, it } from 'vitest';
import type { JoinHistoryEntry } from '../../src/bridge/types';
import { entryIcon, entryTime, newestFirst } from '../../src/logic/joinHistory';

const entry = (id: string, kind: string): JoinHistoryEntry => ({
  id,
  kind,
  user_id: null,
  display_name: id,
  timestamp: 1,
  channel_name: null,
});

describe('join history', () => {
  it('lists newest first without touching the stored order', () => {
    const stored = [entry('a', 'join'), entry('b', 'leave')];
    expect(newestFirst(stored).map((e) => e.id)).toEqual(['b', 'a']);
    expect(stored.map((e) => e.id)).toEqual(['a', 'b']);
  });

  it.each([
    // 2024-03-05 07:04:59 UTC
    [Date.UTC(2024, 2, 5, 7, 4, 59), 'en-US', 'UTC', '7:04 AM'],
    [Date.UTC(2024, 2, 5, 19, 30, 1), 'en-GB', 'UTC', '19:30'],
    [Date.UTC(2024, 2, 5, 19, 30, 1), 'en-US', 'Asia/Tokyo', '4:30 AM'],
    [0, 'en-US', 'UTC', ''],
  ])('time %d in %s %s reads %j', (ts, locale, zone, text) => {
    expect(entryTime(ts, locale, zone).replace(/\u202f/g, ' ')).toBe(text);
  });

  it.each([
    ['join', 'join', 'Joined'],
    ['leave', 'leave', 'Left'],
    ['channel', 'channel', 'Channel'],
    ['anything', 'channel', 'Channel'],
  ])('kind %s shows the %s icon titled %s', (kind, icon, title) => {
    expect(entryIcon(kind)).toEqual({ icon, title });
  });
});

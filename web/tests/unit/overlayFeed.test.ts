import { describe, expect, it } from 'vitest';
import type { OverlayState, OverlayUser } from '../../src/bridge/types';
import { applyChange, OverlayFeed, type OverlayChange } from '../../src/logic/overlayFeed';

const user = (id: string, speaking = false): OverlayUser => ({
  id,
  username: id,
  display_name: id,
  avatar: null,
  discriminator: '0',
  speaking,
  self_muted: false,
  self_deafened: false,
  server_muted: false,
  server_deafened: false,
});
const head = { status: 'connected', message: null, channel: { id: 'c', name: 'Squad' }, me_id: 'a' };
const whole = (...users: OverlayUser[]): OverlayState => ({ ...head, users });
const change = (...users: [number, OverlayUser][]): OverlayChange => ({ ...head, users });
const marks = (state: OverlayState) => state.users.map((u) => u.id + (u.speaking ? '*' : '')).join(' ');

describe('applying a change', () => {
  it('replaces the members at the places named, keeps the others as they were, and takes the fields', () => {
    const before = whole(user('a'), user('b'), user('c'));
    const after = applyChange(before, { ...change([1, user('b', true)]), message: 'hi' })!;
    expect(marks(after)).toBe('a b* c');
    expect(after.users[0]).toBe(before.users[0]);
    expect(after.message).toBe('hi');
    expect(marks(before)).toBe('a b c');
  });

  it.each([[3], [-1], [1.5]])('refuses a change naming place %s', (place) => {
    expect(applyChange(whole(user('a'), user('b'), user('c')), change([place, user('x')]))).toBeNull();
  });
});

describe('the page copy of the overlay state', () => {
  // Each message as [seq, base, payload] and what the page does with it.
  const steps: Array<[string, number, number, unknown, string]> = [
    ['a change before any whole state', 2, 1, change([0, user('a', true)]), 'resync'],
    ['more changes while the whole state is on its way', 3, 2, change([0, user('a')]), 'skip'],
    ['the whole state', 4, 0, whole(user('a'), user('b')), 'a b'],
    ['in order', 5, 4, change([1, user('b', true)]), 'a b*'],
    ['in order again', 6, 5, change([0, user('a', true)], [1, user('b')]), 'a* b'],
    ['a gap', 8, 7, change([0, user('a')]), 'resync'],
    ['a change on an older base while resyncing', 9, 6, change([0, user('a')]), 'skip'],
    ['the whole state after the gap', 9, 0, whole(user('a'), user('b'), user('c', true)), 'a b c*'],
    ['in order after it', 10, 9, change([2, user('c')]), 'a b c'],
    ['a reload sends the whole state again', 10, 0, whole(user('a'), user('b'), user('c')), 'a b c'],
    ['a change that names a place out of the list', 11, 10, change([3, user('d')]), 'resync'],
  ];

  it('applies a change only to the state it starts from and asks once for the whole state otherwise', () => {
    const feed = new OverlayFeed();
    for (const [what, seq, base, payload, expected] of steps) {
      const step = feed.take(seq, base, payload);
      expect(step.kind === 'state' ? marks(step.state) : step.kind, what).toBe(expected);
    }
  });
});

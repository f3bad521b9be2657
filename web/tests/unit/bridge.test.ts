import { describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { createChannelBridge, TELL_AFTER, type HostChannelObject } from '../../src/bridge/channelBridge';
import { FakeHost } from '../../src/preview/fakeHost';
import { loadThenSubscribe, on } from '../../src/logic/loadThenSubscribe';

// The host object as the web channel would hand it over, recording the calls.
function channelHost() {
  const calls: Array<[string, string, string]> = [];
  let reply: (id: string, ok: boolean, payload: string) => void = () => {};
  let event: (name: string, payload: string) => void = () => {};
  let overlay: (seq: number, base: number, payload: string) => void = () => {};
  const told: string[] = [];
  const host: HostChannelObject = {
    call: (id, command, args) => void calls.push([id, command, args]),
    listening: () => void told.push('listening'),
    handled: (name) => void told.push(`handled ${name}`),
    overlay_handled: (seq) => void told.push(`overlay handled ${seq}`),
    reply: { connect: (cb) => void (reply = cb) },
    event: { connect: (cb) => void (event = cb) },
    overlay: { connect: (cb) => void (overlay = cb) },
  };
  return {
    host,
    calls,
    told,
    reply: (...a: Parameters<typeof reply>) => reply(...a),
    event: (...a: Parameters<typeof event>) => event(...a),
    overlay: (...a: Parameters<typeof overlay>) => overlay(...a),
  };
}

describe('channel bridge', () => {
  it('sends named arguments as JSON text and matches replies by request id', async () => {
    const h = channelHost();
    const bridge = createChannelBridge(h.host);
    const first = bridge.invoke('set_pinned', { value: true });
    const second = bridge.invoke('get_settings');
    expect(h.calls).toEqual([
      ['r1', 'set_pinned', '{"value":true}'],
      ['r2', 'get_settings', '{}'],
    ]);
    h.reply('r2', true, '{"pinned":false}');
    h.reply('r1', false, 'Not connected to Discord.');
    h.reply('r9', true, 'null'); // nobody waits: ignored
    await expect(second).resolves.toEqual({ pinned: false });
    await expect(first).rejects.toBe('Not connected to Discord.');
  });

  it.each([
    ['null', null],
    ['142.5', 142.5],
    ['[]', []],
  ])('resolves the JSON result %s', async (payload, value) => {
    const h = channelHost();
    const call = createChannelBridge(h.host).invoke('x');
    h.reply('r1', true, payload);
    await expect(call).resolves.toEqual(value);
  });

  it('rejects an unreadable result with a sentence', async () => {
    const h = channelHost();
    const call = createChannelBridge(h.host).invoke('x');
    h.reply('r1', true, '{broken');
    await expect(call).rejects.toBe('The program sent an unreadable answer.');
  });

  it('delivers parsed events to current listeners only and skips unreadable ones', async () => {
    const h = channelHost();
    const bridge = createChannelBridge(h.host);
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await bridge.listen('pin-changed', a);
    await bridge.listen('pin-changed', b);
    await bridge.listen('overlay-state', b);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    h.event('pin-changed', 'true');
    stopA();
    h.event('pin-changed', 'false');
    h.event('pin-changed', '{oops');
    warn.mockRestore();
    expect(a.mock.calls).toEqual([[true]]);
    expect(b.mock.calls).toEqual([[true], [false]]);
  });

  it('tells the host it listens, then when each event is done, even one that failed', () => {
    const h = channelHost();
    const bridge = createChannelBridge(h.host);
    expect(h.told).toEqual(['listening']);
    void bridge.listen('overlay-state', () => {
      expect(h.told).toEqual(['listening']); // not before the handler ran
      throw new Error('view failed');
    });
    expect(() => h.event('overlay-state', '{}')).toThrow('view failed');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    h.event('overlay-state', '{broken');
    warn.mockRestore();
    h.event('pin-changed', 'true');
    expect(h.told).toEqual(['listening', 'handled overlay-state', 'handled overlay-state', 'handled pin-changed']);
  });
});

describe('numbered overlay states', () => {
  it('hands the views whole states, asks again after a gap and tells once a frame what it handled', () => {
    vi.useFakeTimers();
    const h = channelHost();
    const bridge = createChannelBridge(h.host);
    const seen: string[] = [];
    void bridge.listen('overlay-state', (s) => {
      const state = s as { status: string; users: Array<{ id: string; speaking: boolean }> };
      seen.push(`${state.status}: ${state.users.map((u) => u.id + (u.speaking ? '*' : '')).join(' ')}`);
    });
    const u = (id: string, speaking = false) => ({ id, speaking });
    const fields = { message: null, channel: null, me_id: null };
    h.overlay(1, 0, JSON.stringify({ status: 'connected', ...fields, users: [u('a'), u('b')] }));
    h.overlay(2, 1, JSON.stringify({ status: 'connected', ...fields, users: [[1, u('b', true)]] }));
    vi.advanceTimersByTime(20);
    h.overlay(4, 3, JSON.stringify({ status: 'connected', ...fields, users: [[0, u('a', true)]] }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    h.overlay(5, 0, '{broken');
    warn.mockRestore();
    h.overlay(6, 0, JSON.stringify({ status: 'error', ...fields, users: [] }));
    vi.advanceTimersByTime(20);
    vi.useRealTimers();
    expect(seen).toEqual(['connected: a b', 'connected: a b*', 'error: ']);
    // The gap asks for the whole state once; the unreadable one does not ask again.
    expect(h.told).toEqual(['listening', 'overlay handled 2', 'listening', 'overlay handled 6']);
  });
});

describe('telling the host what the page handled', () => {
  // The host holds states once its window is full: a page that told it only
  // after more than that would wait for states that never come.
  it("tells the host before its window fills", () => {
    const feed = readFileSync(new URL('../../../src/ui/overlay_feed.hpp', import.meta.url), 'utf8');
    const window = Number(/OverlayFeed\(std::size_t window = (\d+)\)/.exec(feed)?.[1]);
    expect(window).toBeGreaterThan(0);
    expect(TELL_AFTER * 2).toBeLessThanOrEqual(window);
  });

  // Per frame (20 ms of fake time): how many states came, whole or as changes.
  it.each<[string, Array<Array<'whole' | 'change'>>, string[]]>([
    ['a whole state at once, at the next frame', [['whole']], ['overlay handled 1']],
    ['seven changes: nothing yet', [['whole'], ['change', 'change', 'change'], ['change', 'change', 'change', 'change']], ['overlay handled 1']],
    ['the eighth change since: the newest at the next frame', [['whole'], ['change', 'change', 'change', 'change'], ['change', 'change', 'change', 'change'], ['change']], ['overlay handled 1', 'overlay handled 9']],
    ['a storm: once every eight', [['whole'], ...Array.from({ length: 8 }, () => ['change', 'change', 'change'] as Array<'change'>)], ['overlay handled 1', 'overlay handled 10', 'overlay handled 19']],
  ])('%s', (_what, frames, told) => {
    vi.useFakeTimers();
    const h = channelHost();
    createChannelBridge(h.host);
    const fields = { status: 'connected', message: null, channel: null, me_id: null };
    let seq = 0;
    for (const frame of frames) {
      for (const kind of frame) {
        seq++;
        if (kind === 'whole') h.overlay(seq, 0, JSON.stringify({ ...fields, users: [{ id: 'a', speaking: false }] }));
        else h.overlay(seq, seq - 1, JSON.stringify({ ...fields, users: [[0, { id: 'a', speaking: seq % 2 === 0 }]] }));
      }
      vi.advanceTimersByTime(20);
    }
    vi.useRealTimers();
    expect(h.told.filter((t) => t.startsWith('overlay handled'))).toEqual(told);
  });
});

describe('load, then subscribe', () => {
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('applies the load, then subscribes in order; an event before that is not seen', async () => {
    const host = new FakeHost();
    const order: string[] = [];
    const listen = host.listen.bind(host);
    host.listen = (name, handler) => {
      order.push(`listen ${name}`);
      return listen(name, handler);
    };
    let release!: (v: string) => void;
    const seen: unknown[] = [];
    loadThenSubscribe(host, {
      load: () => new Promise<string>((r) => (release = r)),
      apply: (v) => order.push(`apply ${v}`),
      failed: () => order.push('failed'),
      events: [on('overlay-state', (p) => seen.push(p)), on('settings-changed', (p) => seen.push(p))],
    });
    host.emit('overlay-state', 'too early');
    release('loaded');
    await settle();
    host.emit('overlay-state', 'later');
    expect(order).toEqual(['apply loaded', 'listen overlay-state', 'listen settings-changed']);
    expect(seen).toEqual(['later']);
  });

  it('reports a failed load and still subscribes', async () => {
    const host = new FakeHost();
    const failed = vi.fn();
    loadThenSubscribe(host, {
      load: () => Promise.reject('nope'),
      apply: () => {},
      failed,
      events: [['pin-changed', () => {}]],
    });
    await settle();
    expect(failed).toHaveBeenCalledWith('nope');
    expect(host.listenerCount('pin-changed')).toBe(1);
  });

  it('ending it during the load applies nothing and leaves no subscription behind', async () => {
    const host = new FakeHost();
    let release!: () => void;
    const apply = vi.fn();
    const stop = loadThenSubscribe(host, {
      load: () => new Promise<void>((r) => (release = r)),
      apply,
      failed: () => {},
      events: [['pin-changed', () => {}]],
    });
    stop();
    release();
    await settle();
    expect(apply).not.toHaveBeenCalled();
    expect(host.listenerCount('pin-changed')).toBe(0);
  });

  it('ending it between subscriptions ends the ones made and the one completing late', async () => {
    const host = new FakeHost();
    let finishSecond!: () => void;
    const listen = host.listen.bind(host);
    host.listen = (name, handler) =>
      name === 'settings-changed'
        ? new Promise((r) => (finishSecond = () => r(listen(name, handler))))
        : listen(name, handler);
    const stop = loadThenSubscribe(host, {
      load: async () => {},
      apply: () => {},
      failed: () => {},
      events: [
        ['overlay-state', () => {}],
        ['settings-changed', () => {}],
        ['pin-changed', () => {}],
      ],
    });
    await settle();
    expect(host.listenerCount('overlay-state')).toBe(1);
    stop();
    finishSecond();
    await settle();
    expect([host.listenerCount('overlay-state'), host.listenerCount('settings-changed'), host.listenerCount('pin-changed')]).toEqual([0, 0, 0]);
  });
});

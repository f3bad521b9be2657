// The program against a second Discord, written from Discord's developer
// documentation rather than beside the program (tools/discord-peer), in the
// races and failures a real client produces. Each case does one thing (a
// start, a channel switch, a CLOSE, a dropped link, ...) and then watches
// the next minute: what the peer received in it (handshakes, AUTHORIZE,
// SUBSCRIBE and for which channel), then what the overlay shows.
//
// The cases run side by side, each with its own display, folders, socket
// folder and peer, so the file costs one or two minutes, not thirteen.
import assert from 'node:assert/strict';
import os from 'node:os';
import { after, before, test } from 'node:test';
import { Parlo, Sandbox, sleep, startDisplay } from './lib/parlo.mjs';
import {
  CHANNELS,
  FULL_SCOPES,
  ME,
  channelEvents,
  ensureCertificates,
  ids,
  newcomer,
  overlayView,
  startPeer,
  storeIssuedToken,
} from './lib/peer.mjs';
import { voiceState } from '../../tools/discord-peer/voice.mjs';

const WINDOW_MS = 60000;
const SIGNED_OUT = 'Discord no longer accepts the stored sign-in; click Connect to sign in again.';
const OTHER_CHANNEL = '999999999999999999';
const { A, B, C } = CHANNELS;
const [documented, bruno] = A.members; // the first is the documentation's own member
// The user's own application: the token URL is then Discord's, whatever the build's own application is.
const SETTINGS = { launch_at_startup: false, client_id: '192741864418312192', client_secret: 'peer-secret' };

const running = [];

before(async () => {
  await ensureCertificates();
});

after(async () => {
  for (const w of running) {
    await w.parlo?.stop();
    await w.peer?.stop();
    await w.display?.stop();
    w.sandbox?.remove();
  }
});

// A display, folders and a peer for the case `t`; with `token`, a token the
// peer issued is stored.
async function world(t, { token = true, index = 0, listen = true } = {}) {
  const w = { display: await startDisplay(), sandbox: new Sandbox(), t };
  running.push(w);
  w.peer = await startPeer(w.sandbox, { index, listen });
  w.sandbox.writeConfig('settings.json', SETTINGS);
  if (token) w.token = storeIssuedToken(w.peer, w.sandbox);
  return w;
}

async function launch(w) {
  w.parlo = await Parlo.start({ sandbox: w.sandbox, display: w.display.display });
  return w.parlo;
}

async function until(check, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`never: ${what}`);
    await sleep(200);
  }
}

const subscribedChannels = (peer) => peer.subscriptions().filter((s) => s.includes(':'));

// Signed in, following channel A.
async function settled(w) {
  await w.parlo.waitStatus('connected', 30000);
  await until(() => subscribedChannels(w.peer).join() === channelEvents(A).join(), 'subscribed to channel A');
  await until(async () => (await overlayView(w.parlo)).rows.join() === ids(A).join(), 'channel A listed');
}

async function clickConnect(parlo) {
  await parlo.waitFor(({ overlay }) => overlay.visible && overlay.parts.connect_button, { what: 'the Connect button' });
  await parlo.clickOverlay('connect_button');
}

// Waits out the minute after `t0`, tells what the peer received in it, and
// returns that with what the overlay shows at its end.
async function minute(t, w, t0) {
  // What the overlay said along the way, each change once.
  const said = [];
  while (Date.now() < t0 + WINDOW_MS) {
    const { status, text } = await overlayView(w.parlo);
    const line = `${status}: ${text ?? ''}`;
    if (said.at(-1) !== line) said.push(line);
    await sleep(Math.min(1000, Math.max(0, t0 + WINDOW_MS - Date.now())));
  }
  const { peer } = w;
  const got = {
    connects: peer.count('connect', t0, t0 + WINDOW_MS),
    handshakes: peer.since(t0, t0 + WINDOW_MS).filter((r) => r.kind === 'handshake'),
    authorize: peer.since(t0, t0 + WINDOW_MS).filter((r) => r.kind === 'authorize'),
    subscribe: peer.commands('SUBSCRIBE', t0, t0 + WINDOW_MS).map((r) => r.args?.channel_id ?? r.evt),
  };
  const view = await overlayView(w.parlo);
  t.diagnostic(JSON.stringify({
    connects: got.connects,
    handshakes: got.handshakes.map((h) => `${h.socket}+${h.t - t0}ms`),
    authorize: got.authorize.length,
    subscribe: Object.fromEntries([...new Set(got.subscribe)].map((c) => [c, got.subscribe.filter((s) => s === c).length])),
    view,
    said,
  }));
  // Whatever it shows is a sentence for a person: no paths, codes or doubled stops.
  for (const line of said) assert.doesNotMatch(line, /\/|\.\.|\b\d{4}\b|IPC frame/, 'a message for a person');
  return { ...got, view };
}

const cases = [
  {
    name: 'the channel switched again while an UNSUBSCRIBE waits: the overlay follows the channel named last',
    async run(t) {
      const w = await world(t);
      await launch(w);
      await settled(w);
      // A -> B; while the first UNSUBSCRIBE of A waits for its answer, B -> C.
      w.peer.on('UNSUBSCRIBE', () => (w.peer.selectChannel(C.id), false), { times: 1 });
      const t0 = Date.now();
      w.peer.selectChannel(B.id);
      const got = await minute(t, w, t0);
      assert.equal(got.view.channel, 'Channel C');
      assert.deepEqual(got.view.rows, ids(C));
      assert.deepEqual(subscribedChannels(w.peer), channelEvents(C));
      assert.equal(got.authorize.length, 0);
    },
  },
  {
    name: 'a member announced right after its SUBSCRIBE was answered is listed',
    async run(t) {
      const w = await world(t);
      w.peer.on('SUBSCRIBE', (conn, message) => {
        w.peer.answer(conn, message);
        w.peer.join(A.id, newcomer);
        return true;
      }, { when: (m) => m.evt === 'VOICE_STATE_CREATE' && m.args?.channel_id === A.id, times: 1 });
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      assert.deepEqual(got.view.rows, [...ids(A), newcomer.id].sort());
      assert.equal(got.handshakes.length, 1);
      assert.equal(got.authorize.length, 0);
    },
  },
  {
    name: 'CLOSE 4000 on the socket: the invalid client ID is named, and Parlo does not knock again by itself',
    async run(t) {
      const w = await world(t);
      w.peer.onHandshake = (conn) => conn.close(4000, 'Invalid Client ID');
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      // Retrying can only get the same answer: the user's next Connect tries again.
      assert.equal(got.handshakes.length, 1, `handshakes at ${got.handshakes.map((h) => h.t - t0)} ms`);
      assert.equal(got.view.status, 'error');
      assert.equal(got.view.text, 'Invalid Client ID. Check the value in Settings.');
      assert.equal(got.authorize.length, 0);
    },
  },
  {
    name: 'CLOSE 4002 on every connection: each retry waits twice as long, from 10 s',
    async run(t) {
      const w = await world(t);
      w.peer.onHandshake = (conn) => conn.close(4002, 'Rate limited');
      await launch(w);
      await until(() => w.peer.count('handshake', 0) > 0, 'a first handshake');
      const t0 = w.peer.records.find((r) => r.kind === 'handshake').t;
      const got = await minute(t, w, t0);
      const times = got.handshakes.map((h) => h.t);
      const gaps = times.slice(1).map((x, i) => x - times[i]);
      // 0, then after 10 s, then after 20 s more; the next would come at 70 s.
      assert.ok(times.length >= 2 && times.length <= 3, `handshakes at ${times.map((x) => x - t0)} ms`);
      assert.ok(gaps[0] >= 9500, `first wait ${gaps[0]} ms`);
      if (gaps.length > 1) assert.ok(gaps[1] >= 19000, `second wait ${gaps[1]} ms`);
      assert.match(got.view.text, /rate|slow/i);
    },
  },
  {
    name: 'CLOSE 4003 mid-session and the token refused after it: signed out, no approval prompt',
    async run(t) {
      const w = await world(t);
      await launch(w);
      await settled(w);
      const t0 = Date.now();
      w.peer.tokens.revokeAll();
      w.peer.newestConnection().close(4003, 'Token revoked');
      const got = await minute(t, w, t0);
      assert.ok(got.handshakes.length >= 1, 'the link comes back by itself');
      assert.ok(w.peer.since(t0).some((r) => r.kind === 'authenticate' && !r.accepted));
      assert.equal(got.authorize.length, 0);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      assert.equal(got.view.text, SIGNED_OUT);
    },
  },
  {
    name: 'a stored token refused at start: signed out without a prompt, until Connect is clicked',
    async run(t) {
      const w = await world(t, { token: false });
      w.sandbox.writeConfig('token.json', { access_token: 'never-issued', refresh_token: 'never-issued-either', expires_at: Math.floor(Date.now() / 1000) + 86400 });
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      assert.ok(got.handshakes.length >= 1);
      assert.equal(got.authorize.length, 0);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      assert.equal(got.view.text, SIGNED_OUT);
      // A person's Connect may ask, once.
      const clicked = Date.now();
      await clickConnect(w.parlo);
      await w.parlo.waitStatus('connected', 30000);
      assert.equal(w.peer.since(clicked).filter((r) => r.kind === 'authorize').length, 1);
      await until(async () => (await overlayView(w.parlo)).rows.join() === ids(A).join(), 'channel A listed');
    },
  },
  {
    name: 'the link dropped during AUTHENTICATE: it comes back by itself with the stored token',
    async run(t) {
      const w = await world(t);
      w.peer.on('AUTHENTICATE', (conn) => (conn.drop(), true), { times: 1 });
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      assert.ok(got.handshakes.length >= 2);
      assert.equal(got.view.status, 'connected');
      assert.deepEqual(got.view.rows, ids(A));
      assert.equal(got.authorize.length, 0);
      assert.equal(w.sandbox.readConfig('token.json')?.access_token, w.token.access_token);
    },
  },
  {
    name: 'a PING while a command waits, then no reads: Disconnect still ends the session at once, Connect starts anew',
    async run(t) {
      const w = await world(t);
      await launch(w);
      await settled(w);
      // The PING comes instead of the answer the program waits for, and its
      // PONG is far larger than the socket holds: the program's write waits.
      w.peer.on('GET_SELECTED_VOICE_CHANNEL', (conn) => (conn.pingAndStopReading(JSON.stringify({ pad: 'x'.repeat(4 << 20) })), true), { times: 1 });
      const t0 = Date.now();
      w.peer.selectChannel(B.id);
      await until(() => w.peer.commands('GET_SELECTED_VOICE_CHANNEL', t0).length > 0, 'the question the PING answers');
      await sleep(2000);
      await w.parlo.ok('disconnect_discord');
      await w.parlo.waitStatus('idle', 3000);
      await w.parlo.ok('connect_discord');
      await w.parlo.waitStatus('connected', 20000);
      const got = await minute(t, w, t0);
      assert.equal(got.handshakes.length, 1);
      assert.deepEqual(got.view.rows, ids(B));
      assert.equal(got.authorize.length, 0);
    },
  },
  {
    name: 'a broken discord-ipc-0 beside a good discord-ipc-9: connected on 9',
    async run(t) {
      const w = await world(t, { index: 9 });
      await w.peer.listenBroken(w.sandbox.runtime, 0);
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      assert.ok(got.handshakes.some((h) => h.socket === 'discord-ipc-9'));
      assert.ok(w.peer.count('connect', t0, t0 + WINDOW_MS, (r) => r.broken) <= 3, 'tries on the broken socket');
      assert.equal(got.view.status, 'connected');
      assert.deepEqual(got.view.rows, ids(A));
    },
  },
  {
    name: 'events naming another channel change nothing',
    async run(t) {
      const w = await world(t);
      await launch(w);
      await settled(w);
      const t0 = Date.now();
      const stranger = { id: '300000000000000099', username: 'stranger', global_name: 'Stranger' };
      w.peer.speak(documented.id, { channelId: A.id, extra: { channel_id: OTHER_CHANNEL } });
      w.peer.push('VOICE_STATE_CREATE', { ...voiceState(stranger), channel_id: OTHER_CHANNEL }, A.id);
      // The same event of the channel itself does show.
      w.peer.speak(bruno.id, { channelId: A.id, extra: { channel_id: A.id } });
      const got = await minute(t, w, t0);
      assert.deepEqual(got.view.rows, ids(A));
      assert.deepEqual(got.view.speaking, [bruno.id]);
    },
  },
  {
    name: 'a volume change after a person signed in: the scope asked for, an integer sent, the answer shown',
    async run(t) {
      const w = await world(t, { token: false });
      await launch(w);
      const t0 = Date.now();
      await clickConnect(w.parlo);
      await settled(w);
      const r = await w.parlo.call('set_user_volume', { userId: documented.id, volume: 14.358729437462939 });
      const got = await minute(t, w, t0);
      assert.equal(got.authorize.length, 1);
      for (const scope of FULL_SCOPES) assert.ok(got.authorize[0].scopes.includes(scope), `${scope} asked for`);
      const sent = w.peer.commands('SET_USER_VOICE_SETTINGS', t0).map((c) => c.args.volume);
      assert.deepEqual(sent, [14]);
      assert.deepEqual(r, { ok: true, value: 14 });
    },
  },
  {
    name: 'nobody asked to connect: Discord sees no connection at all',
    async run(t) {
      const w = await world(t, { token: false });
      const t0 = Date.now();
      await launch(w);
      const got = await minute(t, w, t0);
      assert.equal(got.connects, 0);
      assert.equal(got.view.status, 'idle');
    },
  },
  {
    name: 'Connect clicked before Discord runs: carried out once Discord starts',
    async run(t) {
      const w = await world(t, { token: false, listen: false });
      // Shown before Discord runs, so that its Connect button can be clicked.
      w.sandbox.writeConfig('settings.json', { ...SETTINGS, only_show_while_discord_running: false });
      await launch(w);
      const t0 = Date.now();
      await clickConnect(w.parlo);
      await w.parlo.waitStatus('waiting-discord', 20000);
      await sleep(3000);
      await w.peer.listen(w.sandbox.runtime, 0);
      const got = await minute(t, w, t0);
      assert.equal(got.authorize.length, 1);
      assert.equal(got.view.status, 'connected');
      assert.deepEqual(got.view.rows, ids(A));
      assert.equal(ME.id, (await w.parlo.overlayState()).me_id);
    },
  },
];

// The cases mostly wait: every one at once where there are cores for their
// start-ups, else seven at a time (two rounds).
const LANES = Number(process.env.PARLO_PEER_LANES) || (os.availableParallelism() >= 8 ? true : 7);
const only = process.env.PARLO_PEER_CASES ? new RegExp(process.env.PARLO_PEER_CASES) : null;

test('a Discord written from its documentation: one action, the minute after it, and what the overlay shows', { concurrency: LANES }, async (t) => {
  const chosen = cases.filter((c) => !only || only.test(c.name));
  await Promise.all(chosen.map((c) => t.test(c.name, { timeout: 150000 }, async (st) => {
    try {
      await c.run(st);
    } catch (e) {
      const w = running.find((x) => x.t === st);
      e.message += `\npeer records:\n${w?.peer?.records.map((r) => JSON.stringify(r).slice(0, 300)).join('\n')}\nlog:\n${w?.sandbox.log().slice(-6000)}`;
      throw e;
    }
  })));
});

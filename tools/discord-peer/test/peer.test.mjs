// What the peer holds a client to, over a real socket: the documented READY
// and voice state as printed, and the documented refusals (4006 before
// AUTHENTICATE and without a command's scope, 4000 for a volume that is no
// integer from 0 to 200, 4009 for a token it never issued), and events only
// where they were subscribed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { GET_CHANNEL_RESPONSE_EXAMPLE, READY_EXAMPLE, VOICE_STATE_DISPATCH_EXAMPLE } from '../documented.mjs';
import { FrameReader, OP, encodeFrame } from '../frames.mjs';
import { DiscordPeer } from '../peer.mjs';

const { user: documentedUser, nick, volume } = VOICE_STATE_DISPATCH_EXAMPLE.data;
const CHANNEL = GET_CHANNEL_RESPONSE_EXAMPLE.data.id;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'discord-peer-'));
let peer;

before(async () => {
  peer = await DiscordPeer.start({
    ipcDir: dir,
    world: {
      user: READY_EXAMPLE.data.user,
      channels: [{ id: CHANNEL, name: 'General', members: [{ ...documentedUser, nick, volume }] }],
      selected: CHANNEL,
    },
  });
});

after(async () => {
  await peer.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A client on the socket: frames out, JSON messages in, in order.
async function client() {
  const socket = net.connect(path.join(dir, 'discord-ipc-0'));
  await new Promise((ok) => socket.once('connect', ok));
  const reader = new FrameReader();
  const inbox = [];
  const waiting = [];
  socket.on('data', (chunk) => {
    for (const f of reader.push(chunk)) {
      inbox.push({ op: f.op, json: JSON.parse(f.payload.toString() || 'null') });
      while (waiting.length && inbox.length) waiting.shift()(inbox.shift());
    }
  });
  let nonce = 0;
  const next = () => (inbox.length ? Promise.resolve(inbox.shift()) : new Promise((ok) => waiting.push(ok)));
  return {
    next,
    send: (op, payload) => socket.write(encodeFrame(op, payload)),
    async call(cmd, args = {}, evt) {
      const n = `n${++nonce}`;
      socket.write(encodeFrame(OP.FRAME, { cmd, args, nonce: n, ...(evt ? { evt } : {}) }));
      for (;;) {
        const m = await next();
        if (m.json?.nonce === n) return m.json;
      }
    },
    end: () => socket.destroy(),
  };
}

const refusal = (reply) => (reply.evt === 'ERROR' ? reply.data.code : null);

test('READY and the voice state go out as documented; refusals come with the documented codes', async () => {
  const c = await client();
  c.send(OP.HANDSHAKE, { v: 1, client_id: '192741864418312192' });
  assert.deepEqual((await c.next()).json, READY_EXAMPLE);
  assert.equal(refusal(await c.call('GET_SELECTED_VOICE_CHANNEL')), 4006);
  assert.equal(refusal(await c.call('AUTHENTICATE', { access_token: 'never-issued' })), 4009);

  const cases = [
    { scopes: ['rpc', 'identify'], subscribe: 4006, volume: 4006 },
    { scopes: ['rpc', 'rpc.voice.read', 'identify'], subscribe: null, volume: 4006 },
    { scopes: ['rpc', 'rpc.voice.read', 'rpc.voice.write', 'identify'], subscribe: null, volume: null },
  ];
  for (const k of cases) {
    const { access_token } = peer.tokens.issue(k.scopes);
    assert.equal(refusal(await c.call('AUTHENTICATE', { access_token })), null);
    assert.equal(refusal(await c.call('SUBSCRIBE', { channel_id: CHANNEL }, 'SPEAKING_START')), k.subscribe, k.scopes.join());
    assert.equal(refusal(await c.call('SET_USER_VOICE_SETTINGS', { user_id: documentedUser.id, volume: 90 })), k.volume, k.scopes.join());
  }
  for (const bad of [14.5, -1, 201, '90']) {
    assert.equal(refusal(await c.call('SET_USER_VOICE_SETTINGS', { user_id: documentedUser.id, volume: bad })), 4000, String(bad));
  }

  const channel = (await c.call('GET_SELECTED_VOICE_CHANNEL')).data;
  assert.deepEqual(channel.voice_states.find((s) => s.user.id === documentedUser.id), { ...VOICE_STATE_DISPATCH_EXAMPLE.data, volume: 90 });

  // Subscribed to SPEAKING_START of this channel only.
  assert.equal(peer.speak(documentedUser.id, { speaking: false, channelId: CHANNEL }), 0);
  assert.equal(peer.speak(documentedUser.id, { channelId: 'another' }), 0);
  assert.equal(peer.speak(documentedUser.id, { channelId: CHANNEL }), 1);
  assert.deepEqual((await c.next()).json, { cmd: 'DISPATCH', data: { user_id: documentedUser.id }, evt: 'SPEAKING_START' });
  c.end();
});

test('a handshake that is not version 1 with a client ID is closed with 4000', async () => {
  const c = await client();
  c.send(OP.HANDSHAKE, { v: 2, client_id: '1' });
  assert.deepEqual(await c.next(), { op: OP.CLOSE, json: { code: 4000, message: 'Invalid Client ID' } });
  c.end();
});

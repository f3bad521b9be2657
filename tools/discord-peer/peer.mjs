// A Discord desktop client's local RPC server over IPC, as Discord's public
// documentation describes it: a Unix socket discord-ipc-N, the handshake,
// READY, AUTHORIZE and AUTHENTICATE with OAuth2 scopes, SUBSCRIBE, voice
// channels and their events, SET_USER_VOICE_SETTINGS, ERROR replies and
// CLOSE codes; and the OAuth2 token URL. A scenario drives it through hooks
// (what to do when a command comes) and its push methods, and reads back
// `records`: everything the client did, with the time it did it.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Connection } from './connection.mjs';
import {
  AUTHENTICATE_RESPONSE_EXAMPLE,
  AUTHORIZE_RESPONSE_EXAMPLE,
  ERROR_EXAMPLE,
  NOT_AUTHENTICATED,
  READY_EXAMPLE,
  RPC_ERROR,
  SET_USER_VOICE_SETTINGS_RESPONSE_EXAMPLE,
  SPEAKING_DISPATCH_EXAMPLE,
  SUBSCRIBE_RESPONSE_EXAMPLE,
  VOICE_CHANNEL_SELECT_EXAMPLE,
  VOICE_EVENTS,
  copy,
  scopeNeeded,
} from './documented.mjs';
import { TokenBook, startTokenEndpoint } from './token_endpoint.mjs';
import { GUILD_ID, VoiceWorld, voiceState } from './voice.mjs';

export const FULL_SCOPES = ['rpc', 'rpc.voice.read', 'rpc.voice.write', 'identify'];

export class DiscordPeer {
  // `ipcDir`: the runtime folder; `index`: N of discord-ipc-N; `certDir`:
  // server.pem and server.key for the token URL (none: no token URL);
  // `world`: { user, channels, selected } as VoiceWorld takes it.
  // `listen` false: the socket comes later (`listen`), as when Discord starts.
  static async start({ ipcDir, index = 0, certDir = null, world, listen = true }) {
    const peer = new DiscordPeer(world);
    if (listen) await peer.listen(ipcDir, index);
    if (certDir) {
      peer.https = await startTokenEndpoint({ certDir, book: peer.tokens, record: (r) => peer.record(r) });
      peer.tokenHost = `localhost:${peer.https.address().port}`;
    }
    return peer;
  }

  constructor(world) {
    this.world = new VoiceWorld(world);
    this.tokens = new TokenBook();
    this.records = [];
    this.connections = [];
    this.servers = [];
    this.hooks = [];
    // What "the user" does with the approval prompt: 'approve' or 'decline'.
    this.authorize = 'approve';
    // What a new connection gets after its handshake: READY, or a scenario's own.
    this.onHandshake = (conn) => this.ready(conn);
  }

  listen(dir, index) {
    const file = path.join(dir, `discord-ipc-${index}`);
    fs.rmSync(file, { force: true });
    const server = net.createServer((socket) => {
      const conn = new Connection(this, socket, this.connections.length + 1, path.basename(file));
      this.connections.push(conn);
      this.record({ kind: 'connect', conn: conn.id, socket: conn.socketName });
    });
    this.servers.push(server);
    return new Promise((ok, bad) => {
      server.once('error', bad);
      server.listen(file, () => ok(file));
    });
  }

  // A stale or broken discord-ipc-`index`: it accepts, then closes at the
  // client's first bytes.
  listenBroken(dir, index) {
    const file = path.join(dir, `discord-ipc-${index}`);
    fs.rmSync(file, { force: true });
    const server = net.createServer((socket) => {
      this.record({ kind: 'connect', socket: path.basename(file), broken: true });
      socket.on('error', () => {});
      socket.once('data', () => socket.destroy());
    });
    this.servers.push(server);
    return new Promise((ok, bad) => {
      server.once('error', bad);
      server.listen(file, () => ok(file));
    });
  }

  record(r) {
    this.records.push({ t: Date.now(), ...r });
  }

  // Runs `fn(conn, message)` for each command `cmd` (or '*') that passes
  // `when` before the built-in answer; a hook that returns true has answered
  // it itself. `times` limits how often it runs.
  on(cmd, fn, { when = () => true, times = Infinity } = {}) {
    this.hooks.push({ cmd, fn, when, times });
  }

  ready(conn) {
    const ready = copy(READY_EXAMPLE);
    ready.data.user = this.publicUser();
    conn.send(ready);
  }

  // The signed-in user as READY and AUTHENTICATE show it: a partial user object.
  publicUser() {
    const u = this.world.user;
    const user = { id: u.id, username: u.username, discriminator: u.discriminator ?? '0', avatar: u.avatar ?? null };
    if (u.global_name !== undefined) user.global_name = u.global_name;
    return user;
  }

  async onMessage(conn, message) {
    this.record({ kind: 'command', conn: conn.id, cmd: message.cmd, evt: message.evt ?? null, args: message.args ?? null });
    for (const hook of this.hooks) {
      if ((hook.cmd !== '*' && hook.cmd !== message.cmd) || hook.times <= 0 || !hook.when(message, conn)) continue;
      hook.times -= 1;
      if (await hook.fn(conn, message)) return;
    }
    this.answer(conn, message);
  }

  reply(conn, message, data) {
    conn.send({ cmd: message.cmd, data, nonce: message.nonce ?? null });
  }

  error(conn, message, code, text) {
    const e = copy(ERROR_EXAMPLE);
    e.cmd = message.cmd;
    e.data = { code, message: text };
    e.nonce = message.nonce ?? null;
    conn.send(e);
  }

  // The built-in answer to one command.
  answer(conn, message) {
    const { cmd, args = {} } = message;
    if (cmd === 'AUTHORIZE') return this.answerAuthorize(conn, message);
    if (cmd === 'AUTHENTICATE') return this.answerAuthenticate(conn, message);
    const needed = scopeNeeded(message);
    if (!conn.scopes || !conn.scopes.includes(needed)) return this.error(conn, message, RPC_ERROR.INVALID_PERMISSIONS, NOT_AUTHENTICATED);
    switch (cmd) {
      case 'SUBSCRIBE':
      case 'UNSUBSCRIBE': {
        if (VOICE_EVENTS.includes(message.evt) && typeof args.channel_id !== 'string') {
          return this.error(conn, message, RPC_ERROR.INVALID_CHANNEL, 'Invalid channel id');
        }
        const key = VOICE_EVENTS.includes(message.evt) ? `${message.evt}:${args.channel_id}` : message.evt;
        if (cmd === 'SUBSCRIBE') conn.subscriptions.add(key);
        else conn.subscriptions.delete(key);
        const data = copy(SUBSCRIBE_RESPONSE_EXAMPLE.data);
        data.evt = message.evt;
        return this.reply(conn, message, data);
      }
      case 'GET_SELECTED_VOICE_CHANNEL':
        return this.reply(conn, message, this.world.channelData(this.world.selected));
      case 'SET_USER_VOICE_SETTINGS': {
        const member = this.world.member(args.user_id);
        if (!member) return this.error(conn, message, RPC_ERROR.INVALID_USER, 'Invalid user id');
        if (args.volume !== undefined && !(Number.isInteger(args.volume) && args.volume >= 0 && args.volume <= 200)) {
          return this.error(conn, message, RPC_ERROR.INVALID_PAYLOAD, 'Invalid payload');
        }
        if (args.volume !== undefined) member.volume = args.volume;
        const data = copy(SET_USER_VOICE_SETTINGS_RESPONSE_EXAMPLE.data);
        data.user_id = member.id;
        data.volume = member.volume ?? 100;
        return this.reply(conn, message, data);
      }
      default:
        return this.error(conn, message, RPC_ERROR.INVALID_COMMAND, 'Invalid command');
    }
  }

  answerAuthorize(conn, message) {
    const { client_id, scopes } = message.args ?? {};
    if (typeof client_id !== 'string' || !client_id) return this.error(conn, message, RPC_ERROR.INVALID_CLIENT_ID, 'No client id provided');
    this.record({ kind: 'authorize', conn: conn.id, scopes });
    if (this.authorize === 'decline') return this.error(conn, message, RPC_ERROR.OAUTH2_ERROR, 'OAuth2 Error: access_denied: The resource owner or authorization server denied the request');
    const answer = copy(AUTHORIZE_RESPONSE_EXAMPLE);
    answer.data.code = this.tokens.code(Array.isArray(scopes) ? scopes : []);
    setTimeout(() => this.reply(conn, message, answer.data), 500);
  }

  answerAuthenticate(conn, message) {
    const token = this.tokens.live(message.args?.access_token);
    this.record({ kind: 'authenticate', conn: conn.id, accepted: Boolean(token) });
    if (!token) return this.error(conn, message, RPC_ERROR.INVALID_TOKEN, 'Invalid access token');
    conn.scopes = token.scopes;
    const answer = copy(AUTHENTICATE_RESPONSE_EXAMPLE);
    answer.data.user = this.publicUser();
    answer.data.scopes = token.scopes;
    answer.data.expires = new Date(Date.now() + 7 * 86400 * 1000).toISOString();
    this.reply(conn, message, answer.data);
  }

  // --- what Discord pushes ---

  // `evt` with `data` to every open connection subscribed to it.
  push(evt, data, channelId) {
    const message = { cmd: 'DISPATCH', data, evt };
    const to = this.connections.filter((c) => c.open && c.scopes && c.subscribed(evt, channelId));
    for (const c of to) c.send(message);
    this.record({ kind: 'pushed', evt, channel_id: channelId ?? null, conns: to.map((c) => c.id) });
    return to.length;
  }

  // The user moves to `channelId` (null: leaves voice).
  selectChannel(channelId) {
    this.world.selected = channelId;
    const data = copy(VOICE_CHANNEL_SELECT_EXAMPLE.data);
    data.channel_id = channelId;
    data.guild_id = channelId === null ? null : GUILD_ID;
    return this.push('VOICE_CHANNEL_SELECT', data);
  }

  // `member` joins `channelId`.
  join(channelId, member) {
    this.world.channel(channelId).members.set(member.id, { ...member });
    return this.push('VOICE_STATE_CREATE', voiceState(member), channelId);
  }

  // A speaking event; `data` is the documented { user_id } with any extra
  // members (a channel_id, say) merged in.
  speak(userId, { speaking = true, channelId, extra = {} } = {}) {
    const data = { ...copy(SPEAKING_DISPATCH_EXAMPLE.data), user_id: userId, ...extra };
    return this.push(speaking ? 'SPEAKING_START' : 'SPEAKING_STOP', data, channelId);
  }

  // --- what the client did ---

  since(t0, t1 = Infinity) {
    return this.records.filter((r) => r.t >= t0 && r.t <= t1);
  }

  count(kind, t0, t1, match = () => true) {
    return this.since(t0, t1).filter((r) => r.kind === kind && match(r)).length;
  }

  commands(cmd, t0 = 0, t1 = Infinity) {
    return this.since(t0, t1).filter((r) => r.kind === 'command' && r.cmd === cmd);
  }

  // The channel events the client is subscribed to at the end of the
  // records, "EVT:channel", of the newest connection that signed in.
  subscriptions() {
    const conn = [...this.connections].reverse().find((c) => c.scopes);
    return conn ? [...conn.subscriptions].sort() : [];
  }

  newestConnection() {
    return this.connections.at(-1) ?? null;
  }

  async stop() {
    for (const c of this.connections) c.drop();
    await Promise.all(this.servers.map((s) => new Promise((ok) => s.close(ok))));
    if (this.https) {
      this.https.closeAllConnections?.();
      await new Promise((ok) => this.https.close(ok));
    }
  }
}

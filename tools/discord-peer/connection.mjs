// One client on the IPC socket: the handshake, then frames both ways. What
// it does with a command is the peer's (peer.mjs); this holds the link's
// own state and its ways of ending.
import { FrameReader, OP, OP_NAMES, encodeFrame } from './frames.mjs';

export class Connection {
  constructor(peer, socket, id, socketName) {
    this.peer = peer;
    this.socket = socket;
    this.id = id;
    this.socketName = socketName;
    this.reader = new FrameReader();
    this.handshake = null;
    this.scopes = null; // set once AUTHENTICATE succeeded
    this.subscriptions = new Set(); // "EVT" or "EVT:channel"
    this.open = true;
    socket.on('data', (chunk) => this.onData(chunk));
    socket.on('close', () => {
      this.open = false;
      peer.record({ kind: 'disconnect', conn: id });
    });
    socket.on('error', () => {});
  }

  onData(chunk) {
    let frames;
    try {
      frames = this.reader.push(chunk);
    } catch (e) {
      this.peer.record({ kind: 'protocol_error', conn: this.id, error: e.message });
      return this.drop();
    }
    for (const f of frames) this.onFrame(f);
  }

  onFrame({ op, payload }) {
    const text = payload.toString('utf8');
    let json = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    this.peer.record({ kind: 'frame', conn: this.id, op: OP_NAMES[op] ?? op, payload: json, bytes: payload.length });
    if (!this.handshake) {
      if (op !== OP.HANDSHAKE || json?.v !== 1 || typeof json?.client_id !== 'string') return this.close(4000, 'Invalid Client ID');
      this.handshake = json;
      this.peer.record({ kind: 'handshake', conn: this.id, socket: this.socketName, client_id: json.client_id });
      return this.peer.onHandshake(this);
    }
    if (op === OP.PING) return this.write(OP.PONG, payload);
    if (op === OP.CLOSE) return this.socket.end();
    if (op === OP.FRAME && json) this.peer.onMessage(this, json);
  }

  write(op, payload) {
    if (!this.open) return;
    this.socket.write(encodeFrame(op, payload));
  }

  send(message) {
    this.write(OP.FRAME, message);
  }

  // Discord asking the client to leave: a CLOSE frame, then the end.
  close(code, message) {
    this.write(OP.CLOSE, { code, message });
    this.socket.end();
    this.open = false;
  }

  drop() {
    this.open = false;
    this.socket.destroy();
  }

  // A PING, after which nothing more is read from the client (what it
  // writes piles up until its writes block).
  pingAndStopReading(payload) {
    this.write(OP.PING, payload);
    this.socket.pause();
  }

  subscribed(evt, channelId) {
    return this.subscriptions.has(evt) || (channelId !== undefined && this.subscriptions.has(`${evt}:${channelId}`));
  }
}

// The client of the test program's inspection: a local socket in the
// program's runtime folder that answers one JSON line per request line
// (tests/e2e/inspect/inspection_server.cpp lists the operations).
import net from 'node:net';

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export class Inspection {
  // Connects to the socket at `file`, trying again until the program listens.
  static async connect(file, { timeoutMs = 60000, alive = () => true } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last = 'not tried';
    while (Date.now() < deadline) {
      if (!alive()) throw new Error('the program ended before its inspection answered');
      try {
        const socket = await new Promise((ok, bad) => {
          const s = net.createConnection(file, () => ok(s));
          s.once('error', bad);
        });
        return new Inspection(socket);
      } catch (e) {
        last = e.code || e.message;
      }
      await sleep(100);
    }
    throw new Error(`the inspection at ${file} never answered (${last})`);
  }

  constructor(socket) {
    this.socket = socket;
    this.next = 0;
    this.waiting = new Map();
    this.closed = false;
    let buffer = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      buffer += chunk;
      for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        const answer = JSON.parse(line);
        const w = this.waiting.get(answer.id);
        if (!w) continue;
        this.waiting.delete(answer.id);
        if (answer.ok) w.ok(answer.value);
        else w.bad(new Error(`inspection: ${answer.error}`));
      }
    });
    const fail = (why) => {
      this.closed = true;
      for (const w of this.waiting.values()) w.bad(new Error(`inspection: ${why}`));
      this.waiting.clear();
    };
    socket.on('error', (e) => fail(e.message));
    socket.on('close', () => fail('the program closed its inspection'));
  }

  // One operation: its answer's value.
  request(op, fields = {}) {
    if (this.closed) return Promise.reject(new Error('inspection: closed'));
    const id = ++this.next;
    return new Promise((ok, bad) => {
      this.waiting.set(id, { ok, bad });
      this.socket.write(`${JSON.stringify({ id, op, ...fields })}\n`);
    });
  }

  close() {
    this.closed = true;
    this.socket.destroy();
  }
}

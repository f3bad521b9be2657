// A small DevTools-protocol client for the program's web views (Qt WebEngine's
// remote-debugging port), with node's own modules only: it lists the page
// targets, evaluates script in a page and takes pictures of it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

function getJson(port, path) {
  return new Promise((ok, bad) => {
    const req = http.get({ host: '127.0.0.1', port, path, timeout: 3000 }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (body += c));
      res.on('end', () => {
        try {
          ok(JSON.parse(body));
        } catch (e) {
          bad(e);
        }
      });
    });
    req.on('timeout', () => req.destroy(new Error('timed out')));
    req.on('error', bad);
  });
}

export async function listPages(port) {
  return (await getJson(port, '/json/list')).filter((t) => t.type === 'page');
}

// The first page whose address passes `match`, waiting for it to appear.
export async function waitForPage(port, match, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last = 'no answer';
  while (Date.now() < deadline) {
    try {
      const pages = await listPages(port);
      const found = pages.find((t) => match(t.url));
      if (found) return found;
      last = `pages: ${pages.map((p) => p.url).join(', ') || 'none'}`;
    } catch (e) {
      last = String(e.message || e);
    }
    await sleep(150);
  }
  throw new Error(`no page matched within ${timeoutMs} ms (${last})`);
}

// One WebSocket connection to a page target (client frames masked, text only).
export class Page {
  static async open(port, match, timeoutMs) {
    const target = await waitForPage(port, match, timeoutMs);
    const page = new Page(target);
    await page.connect();
    return page;
  }

  constructor(target) {
    this.target = target;
    this.url = target.url;
    this.nextId = 0;
    this.waiting = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.fragments = [];
    this.closed = false;
  }

  connect() {
    const u = new URL(this.target.webSocketDebuggerUrl);
    return new Promise((ok, bad) => {
      const sock = net.connect(Number(u.port), u.hostname);
      this.sock = sock;
      const key = crypto.randomBytes(16).toString('base64');
      let head = Buffer.alloc(0);
      const onHead = (chunk) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        sock.off('data', onHead);
        const status = head.subarray(0, head.indexOf('\r\n')).toString();
        if (!/ 101 /.test(status)) return bad(new Error(`DevTools refused the page connection: ${status}`));
        sock.on('data', (c) => this.onData(c));
        const rest = head.subarray(end + 4);
        if (rest.length) this.onData(rest);
        ok();
      };
      sock.on('data', onHead);
      sock.on('error', (e) => {
        this.failAll(e);
        bad(e);
      });
      sock.on('close', () => {
        this.closed = true;
        this.failAll(new Error('the page connection closed'));
      });
      sock.on('connect', () =>
        sock.write(
          `GET ${u.pathname} HTTP/1.1\r\nHost: ${u.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
            `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
        ),
      );
    });
  }

  failAll(error) {
    for (const w of this.waiting.values()) w.bad(error);
    this.waiting.clear();
  }

  onData(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const b0 = this.buffer[0];
      let len = this.buffer[1] & 0x7f;
      let at = 2;
      if (len === 126) {
        if (this.buffer.length < 4) return;
        len = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (len === 127) {
        if (this.buffer.length < 10) return;
        len = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      if (this.buffer.length < at + len) return;
      const payload = this.buffer.subarray(at, at + len);
      this.buffer = this.buffer.subarray(at + len);
      const opcode = b0 & 0x0f;
      if (opcode === 8) {
        this.sock.destroy();
        return;
      }
      if (opcode === 9 || opcode === 10) continue;
      this.fragments.push(Buffer.from(payload));
      if (b0 & 0x80) {
        const text = Buffer.concat(this.fragments).toString('utf8');
        this.fragments = [];
        this.onMessage(JSON.parse(text));
      }
    }
  }

  onMessage(msg) {
    if (msg.id !== undefined) {
      const w = this.waiting.get(msg.id);
      if (!w) return;
      this.waiting.delete(msg.id);
      if (msg.error) w.bad(new Error(`${w.method}: ${msg.error.message}`));
      else w.ok(msg.result);
      return;
    }
    for (const l of this.listeners) l(msg.method, msg.params);
  }

  // Protocol events (method, params) as they come.
  onEvent(listener) {
    this.listeners.push(listener);
  }

  send(method, params = {}) {
    if (this.closed) return Promise.reject(new Error('the page connection is closed'));
    const id = ++this.nextId;
    const data = Buffer.from(JSON.stringify({ id, method, params }));
    let header;
    if (data.length < 126) header = Buffer.from([0x81, 0x80 | data.length]);
    else if (data.length < 65536) {
      header = Buffer.alloc(4);
      header[0] = 0x81;
      header[1] = 0x80 | 126;
      header.writeUInt16BE(data.length, 2);
    } else {
      header = Buffer.alloc(10);
      header[0] = 0x81;
      header[1] = 0x80 | 127;
      header.writeBigUInt64BE(BigInt(data.length), 2);
    }
    const mask = crypto.randomBytes(4);
    for (let i = 0; i < data.length; i++) data[i] ^= mask[i & 3];
    return new Promise((ok, bad) => {
      this.waiting.set(id, { ok, bad, method });
      this.sock.write(Buffer.concat([header, mask, data]));
    });
  }

  // The JSON value of `expression` (promises awaited); a thrown error rejects.
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      const ex = r.exceptionDetails.exception || {};
      throw new Error(`in the page: ${ex.description || ex.value || r.exceptionDetails.text}`);
    }
    return r.result.value;
  }

  // Polls `expression` until it gives a truthy value, which it returns.
  async waitFor(expression, { timeoutMs = 10000, intervalMs = 50, what } = {}) {
    const deadline = Date.now() + timeoutMs;
    let value;
    while (Date.now() < deadline) {
      value = await this.eval(expression);
      if (value) return value;
      await sleep(intervalMs);
    }
    throw new Error(`timed out after ${timeoutMs} ms waiting for ${what || expression} (last: ${JSON.stringify(value)})`);
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    return file;
  }

  close() {
    this.closed = true;
    this.sock?.destroy();
  }
}

// The overlay page, and the settings page (the same page with "#settings").
export const isOverlayUrl = (u) => u === 'parlo://app/index.html';
export const isSettingsUrl = (u) => u === 'parlo://app/index.html#settings';

// The real program on a private virtual display, with a private configuration
// folder and runtime folder (so neither the user's settings nor a real Discord
// client are ever touched), reached through Qt WebEngine's DevTools port.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Page, isOverlayUrl, isSettingsUrl, sleep } from '../../../scripts/lib/cdp.mjs';
import { ROOT } from './sim.mjs';

export { startDisplay } from './desktop.mjs';

export const BINARY = process.env.PARLO_E2E_BINARY || path.join(ROOT, 'build/release/e2e/parlo');
export const CERT_DIR = path.join(ROOT, 'build/release/sim-certs');

// A port nothing listens on right now, for Qt WebEngine's DevTools server: it
// refuses port 0, so there is no way to let it pick one and read it back.
export function freePort() {
  return new Promise((ok, bad) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
    s.on('error', bad);
  });
}

// The folders one test run of the program owns.
export class Sandbox {
  constructor() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'parlo-e2e-'));
    this.runtime = path.join(this.root, 'run');
    this.configHome = path.join(this.root, 'config');
    this.configDir = path.join(this.configHome, 'com.tamber.parlo');
    this.bin = path.join(this.root, 'bin');
    this.openerLog = path.join(this.root, 'opened.txt');
    fs.mkdirSync(this.runtime, { mode: 0o700 });
    fs.mkdirSync(this.configDir, { recursive: true, mode: 0o700 });
    fs.mkdirSync(this.bin);
    // The system opener, as Qt calls it on Linux: it only notes what it was asked to open.
    const opener = `#!/bin/sh\nprintf '%s\\n' "$*" >> '${this.openerLog}'\n`;
    for (const name of ['xdg-open', 'gio', 'kde-open', 'gnome-open']) {
      fs.writeFileSync(path.join(this.bin, name), opener, { mode: 0o755 });
    }
    // A program that takes discord: addresses, as an installed Discord
    // registers one; the opener above is what is really run.
    this.dataHome = path.join(this.root, 'data');
    fs.mkdirSync(path.join(this.dataHome, 'applications'), { recursive: true });
    this.setDiscordHandler(true);
  }

  // Registers (or takes away) the desktop's program for discord: addresses:
  // its entry and the cache of types that a package's install writes.
  setDiscordHandler(present) {
    const dir = path.join(this.dataHome, 'applications');
    const entry = path.join(dir, 'discord.desktop');
    const cache = path.join(dir, 'mimeinfo.cache');
    if (!present) {
      fs.rmSync(cache, { force: true });
      fs.rmSync(entry, { force: true });
      return;
    }
    fs.writeFileSync(entry, '[Desktop Entry]\nType=Application\nName=Discord\nExec=true %u\nMimeType=x-scheme-handler/discord;\n');
    fs.writeFileSync(cache, '[MIME Cache]\nx-scheme-handler/discord=discord.desktop;\n');
  }

  writeConfig(name, value) {
    fs.writeFileSync(path.join(this.configDir, name), JSON.stringify(value, null, 2), { mode: 0o600 });
  }

  readConfig(name) {
    const file = path.join(this.configDir, name);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
  }

  configMode(name) {
    return fs.statSync(path.join(this.configDir, name)).mode & 0o777;
  }

  opened() {
    return fs.existsSync(this.openerLog) ? fs.readFileSync(this.openerLog, 'utf8').split('\n').filter(Boolean) : [];
  }

  log() {
    const file = path.join(this.configDir, 'parlo.log');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  }

  // Waits until the log matches `pattern`.
  async waitLog(pattern, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (!pattern.test(this.log())) {
      if (Date.now() > deadline) throw new Error(`the log never matched ${pattern}:\n${this.log()}`);
      await sleep(200);
    }
  }

  // Relative name -> size, modification time and digest of every file in the
  // configuration home: two equal snapshots mean nothing was written between.
  snapshot() {
    const out = {};
    for (const name of fs.readdirSync(this.configHome, { recursive: true })) {
      const file = path.join(this.configHome, name);
      const stat = fs.statSync(file, { bigint: true });
      if (!stat.isFile()) continue;
      const data = fs.readFileSync(file);
      out[name] = { size: data.length, mtimeNs: String(stat.mtimeNs), sha256: crypto.createHash('sha256').update(data).digest('hex') };
    }
    return out;
  }

  remove() {
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// A token set the simulator accepts once it was issued there (`issue_token`).
export function storedToken(accessToken, refreshToken = `${accessToken}-refresh`) {
  return { access_token: accessToken, refresh_token: refreshToken, expires_at: Math.floor(Date.now() / 1000) + 30 * 86400 };
}

// Lets a test call the host's commands as the pages do: a second WebChannel
// client on a proxy of the page's own transport.
const ATTACH = String.raw`
(async () => {
  if (window.__parloTest) return true;
  if (!window.QWebChannel) {
    await new Promise((ok, bad) => {
      const s = document.createElement('script');
      s.src = '/qwebchannel.js'; s.onload = ok; s.onerror = bad;
      document.head.appendChild(s);
    });
  }
  const transport = qt.webChannelTransport;
  // The page's own channel must be in place first: made later, it would take
  // the transport's messages from this one.
  for (let waited = 0; !transport.onmessage && waited < 10000; waited += 50) await new Promise((ok) => setTimeout(ok, 50));
  const pageHandler = transport.onmessage;
  const proxy = { send: (m) => transport.send(m), onmessage: null };
  transport.onmessage = (m) => {
    try { if (pageHandler) pageHandler(m); } catch (e) {}
    try { if (proxy.onmessage) proxy.onmessage(m); } catch (e) {}
  };
  const host = await new Promise((ok) => {
    const channel = new QWebChannel(proxy, (c) => ok(c.objects.parlo));
    channel.execId = 1000000;
  });
  const waiting = new Map();
  const events = [];
  host.reply.connect((id, ok, payload) => {
    const w = waiting.get(id);
    if (w) { waiting.delete(id); w({ ok, payload }); }
  });
  host.event.connect((name, payload) => events.push({ name, payload: JSON.parse(payload) }));
  let next = 0;
  window.__parloTest = {
    events,
    call: (command, argsJson) => new Promise((ok) => {
      const id = 'e2e-' + (++next);
      waiting.set(id, ok);
      host.call(id, command, argsJson);
    }),
  };
  return true;
})()`;

// Calls a host command from `page` as the page itself would.
export async function callHost(page, command, args = {}) {
  await page.eval(ATTACH);
  const r = await page.eval(`window.__parloTest.call(${JSON.stringify(command)}, ${JSON.stringify(JSON.stringify(args))})`);
  return r.ok ? { ok: true, value: JSON.parse(r.payload) } : { ok: false, value: r.payload };
}

export class Parlo {
  // Starts the program in `sandbox` on `display`, with `env` added to its
  // environment; resolves once the overlay page answers over DevTools.
  static async start({ sandbox, display, args = [], binary = BINARY, env: extra = {} }) {
    if (!fs.existsSync(binary)) throw new Error(`no program at ${binary}: build it (scripts/build.sh release --target parlo_e2e)`);
    const port = await freePort();
    const env = { ...Parlo.environment(sandbox, display, port), ...extra };
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.on('error', (e) => console.error(`parlo: ${e.message}`));
    const parlo = new Parlo(child, port, env, binary);
    parlo.overlay = await Page.open(port, isOverlayUrl, 60000);
    await parlo.overlay.waitFor(`document.querySelector('.toolbar') !== null`, { timeoutMs: 20000, what: 'the overlay page' });
    return parlo;
  }

  // Starts the program `delaysMs.length` times, each launch after its delay
  // (from now), as a user double-clicking impatiently would. Resolves with
  // the one left running (attached to its overlay page) and the exit codes
  // of the others, once every other launch has ended.
  static async startSeveral({ sandbox, display, delaysMs, binary = BINARY }) {
    const port = await freePort();
    const env = Parlo.environment(sandbox, display, port);
    const launches = delaysMs.map(async (delay) => {
      await sleep(delay);
      const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      child.on('error', (e) => console.error(`parlo: ${e.message}`));
      return new Parlo(child, port, env, binary);
    });
    const all = await Promise.all(launches);
    const codes = all.map(() => 'running');
    all.forEach((p, i) => p.exited.then((r) => (codes[i] = r.code)));
    // Every launch but one ends once it has handed over; give a wrongly
    // surviving second copy the same time to show itself.
    const ended = () => codes.filter((c) => c !== 'running').length;
    const deadline = Date.now() + 40000;
    while (ended() < all.length - 1 && Date.now() < deadline) await sleep(200);
    await sleep(2000);
    const exits = [...codes];
    const running = all.filter((_, i) => exits[i] === 'running');
    for (const p of running.slice(1)) await p.stop();
    if (running.length === 1) {
      running[0].overlay = await Page.open(port, isOverlayUrl, 60000);
      await running[0].overlay.waitFor(`document.querySelector('.toolbar') !== null`, { timeoutMs: 20000, what: 'the overlay page' });
    }
    return { running, exits: exits.filter((e) => e !== 'running'), output: all.map((p) => p.output).join('\n') };
  }

  static environment(sandbox, display, port) {
    const env = {
      ...process.env,
      DISPLAY: display,
      XDG_CONFIG_HOME: sandbox.configHome,
      XDG_RUNTIME_DIR: sandbox.runtime,
      XDG_DATA_HOME: sandbox.dataHome,
      TMPDIR: sandbox.runtime,
      PATH: `${sandbox.bin}:${process.env.PATH}`,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    };
    // The test program reads the token endpoints' host from here.
    if (sandbox.tokenHost) env.PARLO_TEST_TOKEN_HOST = sandbox.tokenHost;
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  constructor(child, port, env, binary) {
    this.child = child;
    this.binary = binary;
    this.port = port;
    this.env = env;
    this.output = '';
    child.stdout.on('data', (c) => (this.output += c));
    child.stderr.on('data', (c) => (this.output += c));
    this.exited = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal })));
  }

  // A second launch, which hands over to this one (it opens settings);
  // resolves with its exit code.
  launchAgain(args = []) {
    const env = { ...this.env };
    delete env.QTWEBENGINE_REMOTE_DEBUGGING;
    const second = spawn(this.binary, args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => second.kill('SIGKILL'), 30000);
    return new Promise((ok) => second.on('exit', (code) => ok(code))).finally(() => clearTimeout(timer));
  }

  // The settings page, opened by a second launch unless it is open already.
  async settingsPage() {
    if (!this.settings || this.settings.closed) {
      await this.launchAgain();
      await this.attachSettings();
    }
    return this.settings;
  }

  // Connects to the settings page once the program has opened it.
  async attachSettings() {
    this.settings = await Page.open(this.port, isSettingsUrl, 20000);
    // Loaded: the page has asked the host for its settings and folder.
    await this.settings.waitFor(`document.querySelector('.settings .path-note code') !== null`, {
      timeoutMs: 20000,
      what: 'the settings page',
    });
    return this.settings;
  }

  // Calls a host command from the overlay page: { ok, value } with the result
  // value or the plain error text.
  call(command, args = {}) {
    return callHost(this.overlay, command, args);
  }

  // The result value of a command that must succeed.
  async ok(command, args = {}) {
    const r = await this.call(command, args);
    if (!r.ok) throw new Error(`${command} failed: ${r.value}`);
    return r.value;
  }

  // The host's events ({ name, payload }) the overlay page received since the
  // last call, taken out.
  async takeEvents() {
    await this.overlay.eval(ATTACH);
    return this.overlay.eval(`window.__parloTest.events.splice(0)`);
  }

  overlayState() {
    return this.ok('get_overlay_state');
  }

  // Waits until the overlay page shows `status` on its channel dot.
  waitStatus(status, timeoutMs = 20000) {
    return this.overlay.waitFor(`document.querySelector('.channel-dot')?.dataset.status === ${JSON.stringify(status)}`, {
      timeoutMs,
      what: `overlay status ${status}`,
    });
  }

  async stop() {
    this.overlay?.close();
    this.settings?.close();
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exited;
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    this.child.kill('SIGTERM');
    const r = await this.exited;
    clearTimeout(timer);
    return r;
  }
}

// A point of the overlay's drag handle (the bare toolbar, not its text or
// buttons) on the screen, for an overlay window at `g` (its geometry).
export async function handlePoint(overlayPage, g) {
  const p = await overlayPage.eval(`(() => {
    const bar = document.querySelector('.toolbar').getBoundingClientRect();
    const y = bar.y + bar.height / 2;
    for (let x = bar.x + 60; x < bar.right; x += 2) {
      const e = document.elementFromPoint(x, y);
      if (e && (e.matches('.toolbar') || e.matches('.toolbar-title'))) return { x, y };
    }
    return null;
  })()`);
  if (!p) throw new Error('the toolbar has no bare spot to drag');
  return [Math.round(g.x + p.x), Math.round(g.y + p.y)];
}

// DOM helpers evaluated in the overlay page.
export const rowSelector = (id) => `.user-row[data-user-id="${id}"]`;

// Clicks the checkbox of the toggle whose text starts with `text`.
export function clickToggle(page, text) {
  return page.eval(`(() => {
    const label = [...document.querySelectorAll('label.toggle')].find((l) => l.textContent.trim().startsWith(${JSON.stringify(text)}));
    if (!label) throw new Error('no toggle ' + ${JSON.stringify(text)});
    label.querySelector('input').click();
    return label.querySelector('input').checked;
  })()`);
}

// Clicks the first button whose text is `text` (inside `scope`, a selector).
export function clickButton(page, text, scope = 'body') {
  return page.eval(`(() => {
    const b = [...document.querySelector(${JSON.stringify(scope)}).querySelectorAll('button')]
      .find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    if (!b) throw new Error('no button ' + ${JSON.stringify(text)});
    b.click();
    return true;
  })()`);
}

// Moves a range input to `value` as a user's drag would (React sees an input event).
export function setRange(page, selector, value) {
  return page.eval(`(() => {
    const input = document.querySelector(${JSON.stringify(selector)});
    if (!input) throw new Error('no range ' + ${JSON.stringify(selector)});
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(String(value))});
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return input.value;
  })()`);
}

// Whether the page's window is shown (Qt tells the page when its view hides).
export const pageVisible = (page) => page.eval(`document.visibilityState === 'visible'`);

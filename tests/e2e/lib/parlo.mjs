// The real program on a private virtual display, with a private configuration
// folder and runtime folder (so neither the user's settings nor a real Discord
// client are ever touched). What its windows show is read from the test
// program's inspection (the views' model and geometry) and from the X server's
// pixels; the tests work the windows as a person does, with the real pointer
// and keyboard of the display at the rectangles the inspection gives.
import { execFile, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { windowImage } from './desktop.mjs';
import { Inspection, sleep } from './inspection.mjs';
import { ROOT } from './sim.mjs';

export { startDisplay } from './desktop.mjs';
export { sleep };

const run = promisify(execFile);

export const BINARY = process.env.PARLO_E2E_BINARY || path.join(ROOT, 'build/release/e2e/parlo');
export const CERT_DIR = path.join(ROOT, 'build/release/sim-certs');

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


const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];

// Whether a window the inspection names is on the X server and painted: its
// picture has more than the one or two colours of an empty frame.
async function painted(env, id) {
  try {
    return (await windowImage(env, id)).distinct > 8;
  } catch {
    return false;
  }
}

export class Parlo {
  // Starts the program in `sandbox` on `display`, with `env` added to its
  // environment; resolves once its inspection answers with the overlay
  // window made and, when that window is shown, mapped and painted.
  static async start({ sandbox, display, args = [], binary = BINARY, env: extra = {} }) {
    if (!fs.existsSync(binary)) throw new Error(`no program at ${binary}: build it (scripts/build.sh release --target parlo_e2e)`);
    const env = { ...Parlo.environment(sandbox, display), ...extra };
    const parlo = Parlo.launch(binary, args, env);
    await parlo.attach();
    return parlo;
  }

  // Starts the program `delaysMs.length` times, each launch after its delay
  // (from now), as a user double-clicking impatiently would. Resolves with
  // the one left running (attached to its inspection) and the exit codes
  // of the others, once every other launch has ended.
  static async startSeveral({ sandbox, display, delaysMs, binary = BINARY }) {
    const env = Parlo.environment(sandbox, display);
    const launches = delaysMs.map(async (delay) => {
      await sleep(delay);
      return Parlo.launch(binary, [], env);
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
    if (running.length === 1) await running[0].attach();
    return { running, exits: exits.filter((e) => e !== 'running'), output: all.map((p) => p.output).join('\n') };
  }

  static launch(binary, args, env) {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.on('error', (e) => console.error(`parlo: ${e.message}`));
    return new Parlo(child, env, binary);
  }

  static environment(sandbox, display) {
    const env = {
      ...process.env,
      DISPLAY: display,
      XDG_CONFIG_HOME: sandbox.configHome,
      XDG_RUNTIME_DIR: sandbox.runtime,
      XDG_DATA_HOME: sandbox.dataHome,
      TMPDIR: sandbox.runtime,
      PATH: `${sandbox.bin}:${process.env.PATH}`,
    };
    // The test program reads the token endpoints' host from here.
    if (sandbox.tokenHost) env.PARLO_TEST_TOKEN_HOST = sandbox.tokenHost;
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  constructor(child, env, binary) {
    this.child = child;
    this.binary = binary;
    this.env = env;
    this.output = '';
    child.stdout.on('data', (c) => (this.output += c));
    child.stderr.on('data', (c) => (this.output += c));
    this.exited = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal })));
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // Connects to the program's inspection and waits for its overlay window.
  async attach() {
    const socket = path.join(this.env.XDG_RUNTIME_DIR, 'parlo-inspect');
    this.inspection = await Inspection.connect(socket, { timeoutMs: 60000, alive: () => this.running });
    const overlay = await this.waitFor(({ overlay: o }) => o.exists && o.window_id && o, { timeoutMs: 20000, what: 'the overlay window' });
    if (overlay.visible) await this.waitPainted(overlay.window_id, 'the overlay window');
  }

  // Waits until the X window `id` is mapped and painted.
  async waitPainted(id, what = id) {
    const deadline = Date.now() + 20000;
    while (!(await painted(this.env, id))) {
      if (Date.now() > deadline) throw new Error(`${what} (${id}) was never painted`);
      await sleep(100);
    }
  }

  inspect(op, fields) {
    return this.inspection.request(op, fields);
  }

  // Both windows as they are now: { overlay, settings } (see the inspection).
  snapshot() {
    return this.inspect('snapshot');
  }

  overlayView() {
    return this.inspect('overlay');
  }

  settingsView() {
    return this.inspect('settings');
  }

  // Polls the snapshot until `predicate` (may be async) gives a truthy value,
  // which it returns; fails with `what` and the last snapshot's gist when
  // the time is up.
  async waitFor(predicate, { timeoutMs = 15000, intervalMs = 100, what = 'a condition' } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await this.snapshot();
      const value = await predicate(last);
      if (value) return value;
      if (Date.now() >= deadline) throw new Error(`timed out waiting for ${what}; last seen: ${gist(last)}`);
      await sleep(intervalMs);
    }
  }

  // A second launch, which hands over to this one (it opens settings);
  // resolves with its exit code.
  launchAgain(args = []) {
    const second = spawn(this.binary, args, { env: this.env, stdio: 'ignore' });
    const timer = setTimeout(() => second.kill('SIGKILL'), 30000);
    return new Promise((ok) => second.on('exit', (code) => ok(code))).finally(() => clearTimeout(timer));
  }

  // The settings window (its snapshot), opened by a second launch unless it
  // is shown already.
  async settingsPage() {
    if (!(await this.settingsView()).visible) await this.launchAgain();
    return this.attachSettings();
  }

  // Waits until the settings window is shown, painted and holds its widgets.
  async attachSettings() {
    const s = await this.waitFor(({ settings: w }) => w.visible && w.window_id && w.widgets.length > 0 && w, {
      timeoutMs: 20000,
      what: 'the settings window',
    });
    await this.waitPainted(s.window_id, 'the settings window');
    return s;
  }

  // Calls a command as the windows do: { ok, value } with the result value
  // or the plain error text.
  call(command, args = {}) {
    return this.inspect('call', { command, args });
  }

  // The result value of a command that must succeed.
  async ok(command, args = {}) {
    const r = await this.call(command, args);
    if (!r.ok) throw new Error(`${command} failed: ${r.value}`);
    return r.value;
  }

  // The events ({ name, payload }) the windows were sent since the last
  // call, taken out.
  takeEvents() {
    return this.inspect('events');
  }

  overlayState() {
    return this.ok('get_overlay_state');
  }

  // Waits until the overlay shows `status`.
  waitStatus(status, timeoutMs = 20000) {
    return this.waitFor(({ overlay }) => overlay.status === status, { timeoutMs, what: `overlay status ${status}` });
  }

  // --- a person's hands: the display's real pointer and keyboard ---

  xdotool(...args) {
    return run('xdotool', args.map(String), { env: this.env, timeout: 20000 }).then((r) => r.stdout);
  }

  // Clicks the middle of `rect` (a rectangle on the screen) with `button`;
  // with `avoid` (another rectangle, such as the overlay's window above
  // everything) the point nearest the middle outside it.
  async click(rect, button = 1, { avoid } = {}) {
    if (!rect) throw new Error('nothing to click: no rectangle');
    const [x, y] = avoid ? pointOutside(rect, avoid) : centre(rect);
    await this.xdotool('mousemove', x, y);
    // The window sees the pointer arrive before the press, as under a hand.
    await sleep(60);
    await this.xdotool('click', button);
  }

  // Types `text` on the keyboard into whatever has the focus.
  type(text) {
    return this.xdotool('type', '--delay', 20, text);
  }

  // Presses keys (xdotool's names: "Return", "ctrl+a").
  key(...keys) {
    return this.xdotool('key', '--clearmodifiers', ...keys);
  }

  // Clicks a part of the overlay ("pin", "settings", "connect_button", ...).
  async clickOverlay(part, button = 1) {
    const rect = (await this.overlayView()).parts[part];
    if (!rect) throw new Error(`the overlay draws no ${part}`);
    await this.click(rect, button);
  }

  // Clicks a member's row of the overlay (on its avatar).
  async clickRow(id, button = 1) {
    const row = (await this.overlayView()).rows.find((r) => r.id === id);
    if (!row?.avatar) throw new Error(`no row drawn for ${id}`);
    await this.click(row.avatar, button);
  }

  // A widget of the settings window that passes `match` (a name, a prefix
  // of one ending in "…", or a function), scrolled into view first.
  async settingsWidget(match, role) {
    const test = widgetMatch(match, role);
    const find = async () => (await this.settingsView()).widgets?.find(test);
    let w = await find();
    if (!w) throw new Error(`the settings window has no ${role ?? 'widget'} ${match}`);
    // Out of the scrolled view: the wheel over the window (where the
    // overlay does not cover it) brings it in.
    for (let turns = 0; !w.in_view && turns < 40; turns += 1) {
      const s = await this.settingsView();
      const overlay = await this.overlayView();
      const [x, y] = overlay.visible ? pointOutside(s.geometry, overlay.geometry) : centre(s.geometry);
      const below = w.rect.y > s.geometry.y;
      await this.xdotool('mousemove', x, y, 'click', below ? 5 : 4);
      await sleep(60);
      w = await find();
    }
    return w;
  }

  // Clicks a widget of the settings window with `button` where the
  // overlay, always on top, does not cover it.
  async clickSetting(match, role, button = 1) {
    const w = await this.settingsWidget(match, role);
    const overlay = await this.overlayView();
    await this.click(w.rect, button, { avoid: overlay.visible ? overlay.geometry : undefined });
    return w;
  }

  // Pictures of the windows, read back from the X server (see windowImage);
  // with `rect` (on the screen) only what the overlay shows there.
  async overlayImage(file, rect) {
    const o = await this.overlayView();
    const region = rect && { ...rect, x: rect.x - o.geometry.x, y: rect.y - o.geometry.y };
    return windowImage(this.env, o.window_id, file, region);
  }

  async settingsImage(file) {
    return windowImage(this.env, (await this.settingsView()).window_id, file);
  }

  async stop() {
    this.inspection?.close();
    if (!this.running) return this.exited;
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    this.child.kill('SIGTERM');
    const r = await this.exited;
    clearTimeout(timer);
    return r;
  }
}

const inside = (r, [x, y]) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;

// The point of `rect` nearest its middle that lies outside `avoid`.
function pointOutside(rect, avoid) {
  const points = [];
  for (let i = 1; i < 16; i += 1) for (let j = 1; j < 4; j += 1) points.push([rect.x + (rect.width * i) / 16, rect.y + (rect.height * j) / 4]);
  const [cx, cy] = centre(rect);
  const free = points.filter((p) => !inside(avoid, p)).sort((a, b) => Math.hypot(a[0] - cx, a[1] - cy) - Math.hypot(b[0] - cx, b[1] - cy));
  if (!free.length) throw new Error(`the overlay covers all of ${JSON.stringify(rect)}`);
  return free[0].map(Math.round);
}

function widgetMatch(match, role) {
  const named = typeof match === 'function' ? match : (w) => w.name === match || w.text === match;
  return (w) => (!role || w.role === role) && named(w);
}

// What a failed wait prints of the windows: enough to see where they stood.
function gist({ overlay: o, settings: s }) {
  const overlay = o.exists
    ? { visible: o.visible, status: o.status, message: o.message, title: o.title, panel: o.panel_text,
        rows: o.rows.map((r) => `${r.id}:${r.label}${r.shown ? '' : ' (faded)'}`), toast: o.toast, card: o.card?.name,
        look: { pinned: o.pinned, click_through: o.click_through, right_aligned: o.right_aligned, opacity: o.opacity, keep_names: o.keep_names },
        layout: o.view_options }
    : 'none';
  const settings = s.exists ? { visible: s.visible, tab: s.tab } : 'none';
  return JSON.stringify({ overlay, settings });
}

// A point of the overlay's drag handle (its title, which is no button) on
// the screen, from the overlay's snapshot.
export function handlePoint(overlay) {
  const r = overlay.parts.title ?? overlay.parts.toolbar;
  if (!r) throw new Error('the overlay has no toolbar to drag');
  return centre(r);
}

// The row of member `id` in an overlay snapshot.
export const rowOf = (overlay, id) => overlay.rows.find((r) => r.id === id);
// The ids of the rows the eye sees (drawn and not faded out).
export const shownIds = (overlay) => overlay.rows.filter((r) => r.shown).map((r) => r.id);

// Clicks the check box of the settings window whose text starts with
// `text`; resolves with its state once it has changed.
export async function clickToggle(parlo, text) {
  const box = await parlo.clickSetting((w) => w.name.startsWith(text), 'checkbox');
  const now = await parlo.waitFor(({ settings }) => {
    const w = settings.widgets.find((x) => x.role === 'checkbox' && x.name === box.name);
    return w && w.checked !== box.checked && w;
  }, { what: `the check box ${text} to change` });
  return now.checked;
}

// Clicks the settings window's button named `text` (a tab of its tab bar too).
export async function clickButton(parlo, text) {
  const s = await parlo.settingsView();
  const tab = s.widgets.filter((w) => w.role === 'tabs').flatMap((w) => w.items).find((t) => t.text === text);
  if (tab) return parlo.click(tab.rect);
  return parlo.clickSetting(text, 'button');
}

// Moves the settings window's slider `name` to position `value` (in its own
// steps, from its minimum up) with the keyboard, as a user does after
// clicking it: Home, then the right arrow key.
export async function setRange(parlo, name, value) {
  const slider = await parlo.clickSetting(name, 'slider');
  await parlo.key('Home');
  const steps = value - slider.minimum;
  if (steps > 0) await parlo.xdotool('key', '--delay', 15, '--repeat', steps, 'Right');
  const now = await parlo.waitFor(({ settings }) => settings.widgets.find((w) => w.role === 'slider' && w.name === name && w.value === value), {
    what: `the slider ${name} at ${value}`,
  });
  return now.value;
}

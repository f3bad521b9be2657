// The overlay's window as a player meets it, under each window manager: a
// show the player did not ask for leaves the keyboard focus with the game;
// the overlay stays on the screen above a fullscreen game (read from the X
// server's pixels); and closing it through the window manager hides it where
// a tray can bring it back, or ends the program where none could.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { startDisplay, waitUntil, windowImage } from './lib/desktop.mjs';
import { ROOT, Sim, members } from './lib/sim.mjs';

const BINARY = process.env.PARLO_E2E_BINARY || path.join(ROOT, 'build/release/e2e/parlo');
const PICTURES = path.join(ROOT, 'build/e2e/pictures');
const WINDOW_MANAGERS = ['openbox', 'xfwm4'];
const GAME_COLOUR = '#ff00ff';
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// One run of the program in folders of its own, with the files it finds at
// start ({ name: record }).
class Program {
  constructor(desktop, files) {
    this.desktop = desktop;
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'parlo-wm-'));
    this.runtime = path.join(this.root, 'run');
    this.configHome = path.join(this.root, 'config');
    this.configDir = path.join(this.configHome, 'com.tamber.parlo');
    fs.mkdirSync(this.runtime, { mode: 0o700 });
    fs.mkdirSync(this.configDir, { recursive: true, mode: 0o700 });
    fs.mkdirSync(path.join(this.root, 'data'));
    for (const [name, value] of Object.entries(files)) {
      fs.writeFileSync(path.join(this.configDir, name), JSON.stringify(value, null, 2), { mode: 0o600 });
    }
  }

  start() {
    const env = {
      ...this.desktop.env,
      XDG_CONFIG_HOME: this.configHome,
      XDG_RUNTIME_DIR: this.runtime,
      XDG_DATA_HOME: path.join(this.root, 'data'),
      TMPDIR: this.runtime,
    };
    this.output = '';
    this.child = spawn(BINARY, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (c) => (this.output += c));
    this.child.stderr.on('data', (c) => (this.output += c));
    this.exited = new Promise((ok) => this.child.on('exit', (code, signal) => ok({ code, signal })));
  }

  // The overlay's X window once the program has made it (mapped or not).
  async overlay() {
    const found = await waitUntil(async () => (await this.desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 180), {
      timeoutMs: 30000,
    });
    assert.ok(found, 'the program made its overlay window');
    return found;
  }

  read(name) {
    const file = path.join(this.configDir, name);
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
  }

  async stop() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
      this.child.kill('SIGTERM');
      await this.exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// Runs `body` on a desktop of its own, with the program's output and log
// printed when it fails.
async function onDesktop(options, body) {
  const desktop = await startDisplay(options);
  const programs = [];
  const program = (files) => {
    const p = new Program(desktop, files);
    programs.push(p);
    return p;
  };
  try {
    await body(desktop, program);
  } catch (e) {
    for (const p of programs) console.error(`program output:\n${(p.output ?? '').slice(-3000)}\nlog:\n${p.read('parlo.log') ?? ''}`);
    throw e;
  } finally {
    for (const p of programs) await p.stop();
    await desktop.stop();
  }
}

// A window of another program that paints itself in one colour and takes the
// keyboard focus when clicked: the game.
async function startGame(desktop, { geometry = '600x400+40+60', name = 'game' } = {}) {
  desktop.start('xmessage', ['-bg', 'magenta', '-fg', 'magenta', '-geometry', geometry, '-name', name, '-title', name, name]);
  const id = await waitUntil(async () => Number((await desktop.xdotool('search', '--onlyvisible', '--name', `^${name}$`).catch(() => '')).trim().split('\n')[0]));
  assert.ok(id, 'the game window is there');
  await sleep(300);
  return id;
}

// The player clicks into the game (the window manager focuses what is
// clicked), at its top right: xmessage's button, which ends it, is at the
// bottom left.
async function focusGame(desktop, game) {
  const g = await desktop.geometry(game);
  await desktop.xdotool('mousemove', g.x + g.width - 20, g.y + 20, 'click', 1);
  assert.ok(await waitUntil(async () => (await activeWindow(desktop)) === game, { timeoutMs: 5000 }), `the game has the focus (${await activeWindow(desktop)}, the game ${game}, at ${JSON.stringify(g)})`);
}

const activeWindow = async (desktop) => Number((await desktop.xdotool('getactivewindow').catch(() => '0')).trim());
const focusedWindow = async (desktop) => Number((await desktop.xdotool('getwindowfocus').catch(() => '0')).trim());

// Both the window manager's active window and the X server's keyboard focus
// stay with `game` for `ms`; the first time either left it, if one did.
async function focusLeft(desktop, game, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const [active, focused] = [await activeWindow(desktop), await focusedWindow(desktop)];
    if (active !== game || focused !== game) return `active ${active}, focused ${focused} (the game is ${game})`;
    await sleep(200);
  }
  return null;
}

const rootId = async (desktop) => /Window id: (0x[0-9a-f]+)/.exec(await desktop.run('xwininfo', '-root'))[1];

// The overlay's toolbar as the screen shows it, read from the X server's
// root window (nothing composites here, so that is what is on top), with a
// picture of the whole screen kept to look at.
async function toolbarOnScreen(desktop, overlay, name) {
  fs.mkdirSync(PICTURES, { recursive: true });
  const root = await rootId(desktop);
  await windowImage(desktop.env, root, path.join(PICTURES, `${name}.png`));
  const g = await desktop.geometry(overlay.id);
  return windowImage(desktop.env, root, undefined, { x: g.x, y: g.y, width: g.width, height: 48 });
}

// The toolbar is there, above the fullscreen game: hardly any of the game's
// colour where it lies, and the text and icons it paints.
async function assertToolbarOnScreen(desktop, overlay, name, how) {
  const image = await toolbarOnScreen(desktop, overlay, name);
  const game = image.colours[GAME_COLOUR] ?? 0;
  assert.ok(game < image.width * image.height * 0.05, `${how}: the game is not over the toolbar (${game} of its pixels there)`);
  assert.ok(image.distinct > 20, `${how}: the toolbar is painted (${image.distinct} colours: ${JSON.stringify(image.colours).slice(0, 160)})`);
}

// A simulated Discord client on the program's runtime folder that knows the
// stored token and the user's channel (selected or not).
async function discord(ipcDir, { select }) {
  const sim = await Sim.start({ ipcDir });
  await sim.command('issue_token', { access_token: 'wm-token' });
  await sim.command('channel', { channel_id: '750', name: 'Lobby', members: members(2), select });
  return sim;
}

const token = { access_token: 'wm-token', refresh_token: 'wm-refresh', expires_at: Math.floor(Date.now() / 1000) + 30 * 86400 };
const joinedInVoice = (ipcDir, sim) =>
  sim.waitSubscribed('VOICE_CHANNEL_SELECT', 30000).then(() => sim.command('select_channel', { channel_id: '750' })).then(() => sim);
const voiceOnly = { 'settings.json': { launch_at_startup: false }, 'view-options.json': { only_in_voice: true }, 'token.json': token };
const FOCUS_CASES = WINDOW_MANAGERS.flatMap((windowManager) => [
  {
    windowManager,
    show: 'Discord appears',
    // Hidden at start without Discord; the watcher sees it come, the
    // program connects and finds the user in a channel.
    files: { 'settings.json': { launch_at_startup: false, only_show_while_discord_running: true }, 'token.json': token },
    before: async () => null,
    show_it: (ipcDir) => discord(ipcDir, { select: true }),
  },
  {
    windowManager,
    show: 'a channel is joined',
    // Connected in no channel: hidden until one is joined.
    files: voiceOnly,
    before: (ipcDir) => discord(ipcDir, { select: false }),
    show_it: joinedInVoice,
  },
  {
    windowManager,
    show: 'a channel is joined in a fullscreen game',
    files: voiceOnly,
    before: (ipcDir) => discord(ipcDir, { select: false }),
    show_it: joinedInVoice,
    fullscreen: true,
  },
]);

// [name, body] of every case; each runs on a desktop of its own.
const CASES = [];

for (const c of FOCUS_CASES) {
  CASES.push([`${c.windowManager}: the overlay shown when ${c.show} leaves the keyboard focus with the game`, async () => {
    // With a tray, as a player has: a hidden overlay at start brings up no
    // settings window.
    await onDesktop({ windowManager: c.windowManager, tray: true }, async (desktop, program) => {
      const parlo = program(c.files);
      let sim = await c.before(parlo.runtime);
      try {
        parlo.start();
        const overlay = await parlo.overlay();
        await sleep(1500);
        assert.equal(await desktop.viewable(overlay.id), false, 'hidden at first');
        const game = await startGame(desktop);
        await focusGame(desktop, game);
        if (c.fullscreen) {
          await desktop.run('wmctrl', '-i', '-r', game, '-b', 'add,fullscreen');
          await waitUntil(async () => (await desktop.geometry(game)).width === 1280);
        }

        sim = await c.show_it(parlo.runtime, sim);
        assert.ok(await waitUntil(() => desktop.viewable(overlay.id), { timeoutMs: 20000 }), 'the overlay shows');
        assert.equal(await focusLeft(desktop, game, 10000), null, 'the focus never left the game');
        if (c.fullscreen) await assertToolbarOnScreen(desktop, overlay, `${c.windowManager}-joined-fullscreen`, 'shown over the game');
      } finally {
        await sim?.stop();
      }
    });
  }]);
}

for (const windowManager of WINDOW_MANAGERS) {
  CASES.push([`${windowManager}: the overlay stays on the screen above a fullscreen game`, async () => {
    await onDesktop({ windowManager }, async (desktop, program) => {
      const parlo = program({ 'settings.json': { launch_at_startup: false, only_show_while_discord_running: false } });
      parlo.start();
      const overlay = await parlo.overlay();
      assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'the overlay is shown');
      const game = await startGame(desktop);
      await focusGame(desktop, game);

      // The game goes fullscreen while it is in front, as games do.
      await desktop.run('wmctrl', '-i', '-r', game, '-b', 'add,fullscreen');
      await waitUntil(async () => (await desktop.geometry(game)).width === 1280);
      await sleep(1500);
      await assertToolbarOnScreen(desktop, overlay, `${windowManager}-fullscreen`, 'fullscreen in front');
      assert.equal(await focusLeft(desktop, game, 2000), null, 'the game kept the focus');

      // The player goes to another window and comes back to the game.
      const other = await startGame(desktop, { geometry: '200x150+1000+600', name: 'other' });
      await desktop.xdotool('windowactivate', other).catch(() => {});
      await sleep(1000);
      await desktop.xdotool('windowactivate', game).catch(() => {});
      await focusGame(desktop, game);
      await sleep(1500);
      await assertToolbarOnScreen(desktop, overlay, `${windowManager}-fullscreen-again`, 'back in the game');

    });
  }]);
}

// Closing the overlay through the window manager (as its close key or a
// taskbar's Close does): with a tray host it is only hidden, since the tray
// brings it back; with none the program ends, cleanly, and what it holds is
// on disk: the place the overlay was just moved to.
const CLOSE_CASES = WINDOW_MANAGERS.flatMap((windowManager) => [
  { windowManager, tray: true, ends: false },
  { windowManager, tray: false, ends: true },
]);

for (const c of CLOSE_CASES) {
  CASES.push([`${c.windowManager}, ${c.tray ? 'with' : 'without'} a tray: closing the overlay ${c.ends ? 'ends the program' : 'hides it'}`, async () => {
    await onDesktop({ windowManager: c.windowManager, tray: c.tray }, async (desktop, program) => {
      const parlo = program({ 'settings.json': { launch_at_startup: false, only_show_while_discord_running: false } });
      parlo.start();
      const overlay = await parlo.overlay();
      assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'the overlay is shown');
      await sleep(1500);

      // Moved through the window manager, then closed before the move's
      // debounced save is due.
      await desktop.xdotool('windowmove', overlay.id, 200, 150);
      await waitUntil(async () => (await desktop.geometry(overlay.id)).x === 200, { timeoutMs: 5000 });
      await sleep(100);
      await desktop.run('wmctrl', '-i', '-c', overlay.id);

      if (c.ends) {
        const timer = setTimeout(() => parlo.child.kill('SIGKILL'), 15000);
        const exit = await parlo.exited;
        clearTimeout(timer);
        assert.deepEqual(exit, { code: 0, signal: null }, 'the program ended by itself, with status 0');
        const placement = JSON.parse(parlo.read('overlay-window.json') ?? '{}');
        assert.deepEqual([placement.x, placement.y], [200, 150], 'the new place was saved on the way out');
        assert.match(parlo.read('parlo.log'), /the overlay was closed and no system tray is running: quitting/);
      } else {
        assert.ok(await waitUntil(async () => !(await desktop.viewable(overlay.id)), { timeoutMs: 5000 }), 'the overlay is hidden');
        await sleep(1500);
        assert.equal(parlo.child.exitCode, null, 'the program runs on');
        assert.ok((await desktop.programWindows()).some((w) => w.id === overlay.id), 'the overlay window is kept');
      }
    });
  }]);
}

test('the overlay under each window manager', { concurrency: 3 }, async (t) => {
  await Promise.all(CASES.map(([name, body]) => t.test(name, body)));
});

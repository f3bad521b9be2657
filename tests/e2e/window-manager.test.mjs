// The overlay's window as a player meets it, under each window manager: a
// show the player did not ask for leaves the keyboard focus with the game;
// the overlay stays on the screen above a fullscreen game (read from the X
// server's pixels); and closing it through the window manager hides it where
// a tray can bring it back, or ends the program where none could.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { startDisplay, waitUntil, windowImage } from './lib/desktop.mjs';
import { Parlo, Sandbox, storedToken } from './lib/parlo.mjs';
import { ROOT, Sim, members } from './lib/sim.mjs';

const PICTURES = path.join(ROOT, 'build/e2e/pictures');
const WINDOW_MANAGERS = ['openbox', 'xfwm4'];
const GAME_COLOUR = '#ff00ff';
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Runs `body(desktop, sandbox, start)` on a desktop of its own with the
// program's folders (holding `files` at start: { name: record }); `start`
// starts the program there. Its output and log are printed when it fails.
async function onDesktop(options, files, body) {
  const desktop = await startDisplay(options);
  const sandbox = new Sandbox();
  for (const [name, value] of Object.entries(files)) sandbox.writeConfig(name, value);
  let parlo;
  const start = async () => {
    parlo = await Parlo.start({ sandbox, display: desktop.display });
    return parlo;
  };
  try {
    await body(desktop, sandbox, start);
  } catch (e) {
    console.error(`program output:\n${(parlo?.output ?? '').slice(-3000)}\nlog:\n${sandbox.log()}`);
    throw e;
  } finally {
    await parlo?.stop();
    await desktop.stop();
    sandbox.remove();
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

// The toolbar is there, above the fullscreen game, as the screen shows it
// (read from the X server's root window: nothing composites here, so that is
// what is on top): hardly any of the game's colour where the overlay draws
// its toolbar, and the text and icons it paints there. A picture of the whole
// screen is kept to look at.
async function assertToolbarOnScreen(desktop, parlo, name, how) {
  fs.mkdirSync(PICTURES, { recursive: true });
  const root = await rootId(desktop);
  await windowImage(desktop.env, root, path.join(PICTURES, `${name}.png`));
  const image = await windowImage(desktop.env, root, undefined, (await parlo.overlayView()).parts.toolbar);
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

const token = storedToken('wm-token');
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
    await onDesktop({ windowManager: c.windowManager, tray: true }, c.files, async (desktop, sandbox, start) => {
      let sim = await c.before(sandbox.runtime);
      try {
        const parlo = await start();
        const overlay = (await parlo.overlayView()).window_id;
        await sleep(1500);
        assert.equal(await desktop.viewable(overlay), false, 'hidden at first');
        const game = await startGame(desktop);
        await focusGame(desktop, game);
        if (c.fullscreen) {
          await desktop.run('wmctrl', '-i', '-r', game, '-b', 'add,fullscreen');
          await waitUntil(async () => (await desktop.geometry(game)).width === 1280);
        }

        sim = await c.show_it(sandbox.runtime, sim);
        assert.ok(await waitUntil(() => desktop.viewable(overlay), { timeoutMs: 20000 }), 'the overlay shows');
        assert.equal(await focusLeft(desktop, game, 10000), null, 'the focus never left the game');
        if (c.fullscreen) await assertToolbarOnScreen(desktop, parlo, `${c.windowManager}-joined-fullscreen`, 'shown over the game');
      } finally {
        await sim?.stop();
      }
    });
  }]);
}

const shownAtStart = { 'settings.json': { launch_at_startup: false, only_show_while_discord_running: false } };

for (const windowManager of WINDOW_MANAGERS) {
  CASES.push([`${windowManager}: the overlay stays on the screen above a fullscreen game`, async () => {
    await onDesktop({ windowManager }, shownAtStart, async (desktop, sandbox, start) => {
      const parlo = await start();
      assert.ok(await waitUntil(async () => desktop.viewable((await parlo.overlayView()).window_id)), 'the overlay is shown');
      const game = await startGame(desktop);
      await focusGame(desktop, game);

      // The game goes fullscreen while it is in front, as games do.
      await desktop.run('wmctrl', '-i', '-r', game, '-b', 'add,fullscreen');
      await waitUntil(async () => (await desktop.geometry(game)).width === 1280);
      await sleep(1500);
      await assertToolbarOnScreen(desktop, parlo, `${windowManager}-fullscreen`, 'fullscreen in front');
      assert.equal(await focusLeft(desktop, game, 2000), null, 'the game kept the focus');

      // The player goes to another window and comes back to the game.
      const other = await startGame(desktop, { geometry: '200x150+1000+600', name: 'other' });
      await desktop.xdotool('windowactivate', other).catch(() => {});
      await sleep(1000);
      await focusGame(desktop, game);
      await sleep(1500);
      await assertToolbarOnScreen(desktop, parlo, `${windowManager}-fullscreen-again`, 'back in the game');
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
    await onDesktop({ windowManager: c.windowManager, tray: c.tray }, shownAtStart, async (desktop, sandbox, start) => {
      const parlo = await start();
      const overlay = (await parlo.overlayView()).window_id;
      assert.ok(await waitUntil(() => desktop.viewable(overlay)), 'the overlay is shown');
      await sleep(1500);

      // Moved through the window manager, then closed before the move's
      // debounced save is due.
      await desktop.xdotool('windowmove', overlay, 200, 150);
      await waitUntil(async () => (await desktop.geometry(overlay)).x === 200, { timeoutMs: 5000 });
      await sleep(100);
      await desktop.run('wmctrl', '-i', '-c', overlay);

      if (c.ends) {
        const timer = setTimeout(() => parlo.child.kill('SIGKILL'), 15000);
        const exit = await parlo.exited;
        clearTimeout(timer);
        assert.deepEqual(exit, { code: 0, signal: null }, 'the program ended by itself, with status 0');
        const placement = sandbox.readConfig('overlay-window.json') ?? {};
        assert.deepEqual([placement.x, placement.y], [200, 150], 'the new place was saved on the way out');
        assert.match(sandbox.log(), /the overlay was closed and no system tray is running: quitting/);
      } else {
        assert.ok(await waitUntil(async () => !(await desktop.viewable(overlay)), { timeoutMs: 5000 }), 'the overlay is hidden');
        await sleep(1500);
        assert.ok(parlo.running, 'the program runs on');
        assert.equal((await parlo.overlayView()).exists, true, 'the overlay window is kept');
      }
    });
  }]);
}

test('the overlay under each window manager', { concurrency: 3 }, async (t) => {
  await Promise.all(CASES.map(([name, body]) => t.test(name, body)));
});

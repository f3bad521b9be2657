// The overlay window on a desktop with a window manager, driven by real
// input: impatient launches leaving one program, click-through that holds
// whatever the window manager does with the window, a placement file that
// only the user's own moves and resizes change, resizing from the edge, and
// the native menu on the settings window's text fields. One program runs
// through all of it, as a user's session would.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { sleep, startDisplay, waitUntil } from './lib/desktop.mjs';
import { Parlo, Sandbox, handlePoint } from './lib/parlo.mjs';
import { stopAfterTests } from './lib/teardown.mjs';

let desktop;
let sandbox;
let parlo;
let overlay; // the overlay's X window
let placementFile;
let launchOutput = '';

// A placement on a monitor that is no longer there, written as the user's
// editor would (not as the program writes it), so a rewrite shows.
const OFF_SCREEN = '{ "x": 5000, "y": 4000, "width": 300, "height": 400 }\n';

const center = (g) => [g.x + (g.width >> 1), g.y + (g.height >> 1)];
const settingsWindow = async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo Settings');

before(async () => {
  desktop = await startDisplay();
  sandbox = new Sandbox();
  placementFile = path.join(sandbox.configDir, 'overlay-window.json');
  sandbox.writeConfig('settings.json', { click_through: true, only_show_while_discord_running: false, launch_at_startup: false });
  fs.writeFileSync(placementFile, OFF_SCREEN, { mode: 0o600 });
});

stopAfterTests(() => ({ parlo, desktop, sandbox, output: launchOutput }));

test('launches 0 to 300 ms apart leave one program, which shows the overlay and opens settings as they ask', async () => {
  const { running, exits, output } = await Parlo.startSeveral({ sandbox, display: desktop.display, delaysMs: [0, 0, 100, 200, 300] });
  launchOutput = output;
  assert.equal(running.length, 1, `programs left running: ${running.length}`);
  parlo = running[0];
  assert.deepEqual(exits, [0, 0, 0, 0], 'every other launch handed over and ended');
  assert.ok(fs.existsSync(path.join(sandbox.runtime, 'com.tamber.parlo.sock')), "the instance listens in the user's runtime folder");

  overlay = await waitUntil(async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 180));
  assert.ok(overlay, 'the overlay window');
  assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'the overlay is shown');
  assert.ok(await waitUntil(settingsWindow), 'a hand-over opened the settings window');
  await sandbox.waitLog(/saved overlay position is off-screen; using the default/);
});

test('a right-click opens the native menu on the Client ID field and nowhere else; the start-at-login option says login', async () => {
  await parlo.attachSettings();
  // The Client ID field sits under Advanced, which a person opens first.
  if (!(await parlo.settingsWidget('Advanced', 'button')).checked) await parlo.clickSetting('Advanced', 'button');
  await parlo.waitFor(({ settings }) => settings.widgets.some((w) => w.role === 'edit' && w.name === 'Client ID'), { what: 'the Client ID field' });
  const window = await settingsWindow();
  await desktop.xdotool('windowactivate', '--sync', window.id);
  const menus = async () => (await desktop.visibleProgramWindows()).length;
  const before = await menus();
  await parlo.clickSetting('Client ID', 'edit', 3);
  assert.ok(await waitUntil(async () => (await menus()) > before, { timeoutMs: 5000 }), 'a menu opened on the Client ID field');
  await desktop.xdotool('key', 'Escape');
  assert.ok(await waitUntil(async () => (await menus()) === before, { timeoutMs: 5000 }), 'the menu closed');

  await parlo.clickSetting((w) => w.object === 'title', 'label', 3);
  // Nothing to wait for: no menu may open.
  await sleep(1500);
  assert.equal(await menus(), before, 'no menu on the heading');

  const toggles = (await parlo.settingsView()).widgets.filter((w) => w.role === 'checkbox').map((w) => w.name);
  assert.ok(toggles.includes('Launch at login'), JSON.stringify(toggles));
});

test('click-through holds at start, after hide and show, after re-pin and after the window manager frames it again', async () => {
  const g = await desktop.geometry(overlay.id);
  const below = await desktop.buttonWindow(`${g.width + 40}x${g.height + 40}+${g.x - 20}+${g.y - 20}`, path.join(sandbox.root, 'xev.out'));
  const clickLandsBelow = async (when) => {
    const n = below.presses();
    const [x, y] = center(await desktop.geometry(overlay.id));
    // Clicks until one lands below: a re-applied input shape reaches the X server on its own time.
    const landed = await waitUntil(async () => {
      await desktop.xdotool('mousemove', x, y, 'click', 1);
      return waitUntil(() => below.presses() > n, { timeoutMs: 300 });
    }, { timeoutMs: 5000 });
    assert.ok(landed, `the click reached the window below ${when}`);
  };
  await clickLandsBelow('at start');

  await parlo.ok('set_only_show_while_discord_running', { value: true });
  assert.ok(await waitUntil(async () => !(await desktop.viewable(overlay.id))), 'hidden');
  await parlo.ok('set_only_show_while_discord_running', { value: false });
  assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'shown again');
  const same = (a) => JSON.stringify(a) === JSON.stringify(g);
  await waitUntil(async () => same(await desktop.geometry(overlay.id)), { timeoutMs: 3000 });
  assert.deepEqual(await desktop.geometry(overlay.id), g, 'shown again where it was');
  await clickLandsBelow('after hide and show');

  await parlo.ok('set_pinned', { value: true });
  await parlo.ok('set_pinned', { value: false });
  await clickLandsBelow('after re-pin');

  const frame = await desktop.frameOf(overlay.id);
  await desktop.run('openbox', '--restart');
  assert.ok(await waitUntil(async () => ![frame, 0].includes(await desktop.frameOf(overlay.id))), 'framed anew');
  await clickLandsBelow('after the window manager restarted');

  assert.equal(fs.readFileSync(placementFile, 'utf8'), OFF_SCREEN, 'the placement file is untouched');
});

test('the overlay cannot be maximized; dragging its edge resizes it, dragging its title moves it, and both are saved', async () => {
  if ((await parlo.ok('get_settings')).click_through) {
    // Turning it off shows the toast once the window takes input again.
    await parlo.takeEvents();
    await parlo.ok('set_click_through', { value: false });
    let events = [];
    await waitUntil(async () => (events = events.concat(await parlo.takeEvents())).some((e) => e.name === 'click-through-toast'), { timeoutMs: 5000 });
  }
  const g = await desktop.geometry(overlay.id);
  await desktop.requestMaximize(overlay.id);
  // Nothing to wait for: the overlay must stay as it is.
  await sleep(1500);
  assert.deepEqual(await desktop.geometry(overlay.id), g, 'a maximize request leaves the overlay as it was');

  await desktop.drag(g.x + g.width - 2, g.y + (g.height >> 1), 60, 0);
  const placement = () => sandbox.readConfig('overlay-window.json');
  const resized = await waitUntil(() => placement()?.width === g.width + 60 && placement(), { timeoutMs: 5000 });
  assert.ok(resized, `resized: ${JSON.stringify(placement())}, window ${JSON.stringify(await desktop.geometry(overlay.id))}`);
  assert.equal(resized.height, g.height);

  const [hx, hy] = handlePoint(await parlo.overlayView());
  // Away from the screen's left edge, where the window manager holds a
  // window that is dragged a little past it.
  const dx = resized.x >= 100 ? -40 : 40;
  await desktop.drag(hx, hy, dx, 30);
  const moved = await waitUntil(() => placement()?.y === resized.y + 30 && placement(), { timeoutMs: 5000 });
  assert.ok(moved, `moved: ${JSON.stringify(placement())} after ${JSON.stringify(resized)}`);
  assert.deepEqual([moved.x, moved.width, moved.height], [resized.x + dx, resized.width, resized.height]);
});

// The overlay's size and place as a person meets them, on a screen shown by
// two monitors side by side: a saved size of any shape comes back at start;
// each layout comes back at the size the user left it in, where the overlay
// stands, also after a restart; a monitor taken away leaves the overlay
// wholly on the one that stays, without saving that move as the user's, and
// the overlay goes back when the monitor does; moves and resizes made through
// the window manager are the user's too; and at twice the scale both windows
// fit on the screen. One display runs
// through all of it; the pictures are kept in build/e2e/pictures.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { ROOT } from './lib/sim.mjs';
import { sleep, startDisplay, waitUntil } from './lib/desktop.mjs';
import { Parlo, Sandbox } from './lib/parlo.mjs';
import { stopAfterTests } from './lib/teardown.mjs';

const PICTURES = path.join(ROOT, 'build/e2e/pictures');
// Monitor A (left) shows the output; B (right) is a second monitor beside it.
const A = { x: 0, y: 0, width: 1280, height: 1080 };
let desktop;
let sandbox;
let parlo;
let placementFile;

const overlayWindow = async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 100);
const settingsWindow = async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo Settings');
const box = (w) => w && [w.x, w.y, w.width, w.height];
const placement = () => sandbox.readConfig('overlay-window.json');
const inside = (w, area) =>
  w.x >= area.x && w.y >= area.y && w.x + w.width <= area.x + area.width && w.y + w.height <= area.y + area.height;

// Waits until the overlay has this box; fails with the box it has.
async function overlayAt(expected, what) {
  const seen = await waitUntil(async () => {
    const w = await overlayWindow();
    return JSON.stringify(box(w)) === JSON.stringify(expected) && w;
  }, { timeoutMs: 10000 });
  assert.ok(seen, `${what}: overlay at ${JSON.stringify(box(await overlayWindow()))}, expected ${JSON.stringify(expected)}`);
}

async function savedAs(expected, what) {
  const saved = await waitUntil(() => JSON.stringify(box(placement())) === JSON.stringify(expected), { timeoutMs: 5000 });
  assert.ok(saved, `${what}: overlay-window.json holds ${JSON.stringify(placement())}, expected ${JSON.stringify(expected)}`);
}

async function restart(env = {}) {
  await parlo?.stop();
  parlo = await Parlo.start({ sandbox, display: desktop.display, env });
}

const setLayout = (value) => parlo.ok('set_view_options', { value });

before(async () => {
  desktop = await startDisplay({ size: '2560x1080' });
  await desktop.setMonitor('A', `${A.width}x${A.height}+0+0`, 'screen');
  await desktop.setMonitor('B', '1280x1080+1280+0');
  sandbox = new Sandbox();
  placementFile = path.join(sandbox.configDir, 'overlay-window.json');
  sandbox.writeConfig('settings.json', { only_show_while_discord_running: false, launch_at_startup: false });
});

stopAfterTests(() => ({ parlo, desktop, sandbox }));

test('a saved size wider than tall comes back at start, in the list layout', async () => {
  fs.writeFileSync(placementFile, '{ "x": 1500, "y": 100, "width": 300, "height": 200 }\n', { mode: 0o600 });
  await restart();
  await overlayAt([1500, 100, 300, 200], 'at start');
});

test('each layout comes back at the size the user left it in, where the overlay stands, also after a restart', async () => {
  await setLayout({ horizontal: true });
  await overlayAt([1500, 100, 560, 150], 'the strip the first time: its own size');
  await savedAs([1500, 100, 560, 150], 'the file holds the layout in use');

  // The user makes the strip narrower from its right edge.
  await desktop.drag(1500 + 560 - 2, 100 + 75, -60, 0);
  await savedAs([1500, 100, 500, 150], 'the user narrowed the strip');

  await setLayout({ horizontal: false });
  await overlayAt([1500, 100, 300, 200], 'the list as it was');
  await savedAs([1500, 100, 300, 200], 'the list in the file');
  await setLayout({ size: 125 });
  await overlayAt([1500, 100, 400, 600], 'bigger rows the first time: their own size');
  await setLayout({ size: 100 });
  await overlayAt([1500, 100, 300, 200], 'the list as it was, again');
  await setLayout({ horizontal: true });
  await overlayAt([1500, 100, 500, 150], 'the strip as the user left it');

  await savedAs([1500, 100, 500, 150], 'the strip in the file');
  await restart();
  await overlayAt([1500, 100, 500, 150], 'the strip after a restart');
  await setLayout({ horizontal: false });
  await overlayAt([1500, 100, 300, 200], 'the list, remembered across the restart');
  await savedAs([1500, 100, 300, 200], 'the list in the file');
  await restart();
  await overlayAt([1500, 100, 300, 200], 'the list after a restart');
  assert.deepEqual(sandbox.readConfig('view-options.json').window_sizes, {
    'horizontal-100': { width: 500, height: 150 },
    'vertical-100': { width: 300, height: 200 },
    'vertical-125': { width: 400, height: 600 },
  });
});

test('a monitor taken away leaves the overlay wholly on the one that stays, and that move is not saved', async () => {
  const saved = fs.readFileSync(placementFile, 'utf8');
  await desktop.removeMonitor('B');
  await overlayAt([A.width - 300, 100, 300, 200], 'onto monitor A');
  const overlay = await overlayWindow();
  await sleep(1500);
  fs.mkdirSync(PICTURES, { recursive: true });
  const image = await desktop.windowImage(overlay.id, path.join(PICTURES, 'overlay-after-monitor-removed.png'));
  assert.ok(image.distinct > 20, `the overlay is drawn where it went (${image.distinct} colours)`);
  // Nothing to wait for: the program must not write the file.
  await sleep(1500);
  assert.equal(fs.readFileSync(placementFile, 'utf8'), saved, "the user's placement is kept");

  await desktop.setMonitor('B', '1280x1080+1280+0');
  await overlayAt([1500, 100, 300, 200], 'back where the user left it once monitor B is there again');
  await sleep(1500);
  assert.equal(fs.readFileSync(placementFile, 'utf8'), saved, 'nor is the move back saved');
});

test('moves and resizes through the window manager, without the mouse, are saved; a new size pushed onto the screen is saved where the overlay lands', async () => {
  const overlay = await overlayWindow();
  await desktop.xdotool('windowmove', overlay.id, 1600, 700);
  await overlayAt([1600, 700, 300, 200], 'moved by the window manager');
  await savedAs([1600, 700, 300, 200], 'the move');
  await desktop.xdotool('windowsize', overlay.id, 320, 240);
  await overlayAt([1600, 700, 320, 240], 'resized by the window manager');
  await savedAs([1600, 700, 320, 240], 'the resize');

  // Bigger rows would reach below the screen: the overlay goes up onto it,
  // and that is where it is remembered.
  await setLayout({ size: 125 });
  await overlayAt([1600, 480, 400, 600], 'the bigger rows, wholly on monitor B');
  await savedAs([1600, 480, 400, 600], 'where the overlay landed');
  await restart();
  await overlayAt([1600, 480, 400, 600], 'after a restart, where it was');
  await setLayout({ size: 100 });
  await overlayAt([1600, 480, 320, 240], 'the list where the overlay stands');
  await savedAs([1600, 480, 320, 240], 'the list in the file');
});

test('at twice the scale the overlay and the settings window lie wholly on the screen', async () => {
  // A tall list the user left on a screen of normal scale, near its bottom.
  fs.writeFileSync(placementFile, '{ "x": 100, "y": 600, "width": 180, "height": 724 }\n', { mode: 0o600 });
  sandbox.writeConfig('view-options.json', {});
  await restart({ QT_SCALE_FACTOR: '2' });
  const overlay = await waitUntil(async () => {
    const w = await overlayWindow();
    return w && (await desktop.viewable(w.id)) && inside(w, A) && w;
  }, { timeoutMs: 10000 });
  assert.ok(overlay, `the overlay on the screen: ${JSON.stringify(await overlayWindow())}`);
  assert.equal(overlay.width, 360, 'the width as saved, at twice the scale');

  await parlo.ok('open_settings');
  const settings = await waitUntil(async () => {
    const w = await settingsWindow();
    if (!w || !(await desktop.viewable(w.id))) return false;
    const frame = await desktop.geometry(await desktop.frameOf(w.id));
    return inside(frame, A) && inside(w, A) && w;
  }, { timeoutMs: 10000 });
  assert.ok(settings, `the settings window on the screen: ${JSON.stringify(await settingsWindow())}`);
  await sleep(1500);
  assert.ok(inside(await overlayWindow(), A), 'the overlay stays on the screen');
  assert.equal(fs.readFileSync(placementFile, 'utf8'), '{ "x": 100, "y": 600, "width": 180, "height": 724 }\n');
});

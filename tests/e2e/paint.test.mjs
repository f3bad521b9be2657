// Every way a window of the program comes on the screen shows what it draws,
// read back as pixels from the X server: the settings
// window opened from the overlay's gear, from the tray menu and by a second
// launch; the overlay shown again after hiding and after a layout change.
// One program runs through all of it. The pictures are kept in
// build/e2e/pictures to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { ROOT } from './lib/sim.mjs';
import { sleep, startDisplay, waitUntil } from './lib/desktop.mjs';
import { Parlo, Sandbox } from './lib/parlo.mjs';
import { stopAfterTests } from './lib/teardown.mjs';

const PICTURES = path.join(ROOT, 'build/e2e/pictures');
let desktop;
let sandbox;
let parlo;
let trayIcon;

const isTrayIcon = (w) => w.width > 1 && w.width <= 64 && w.height <= 64;
const settingsWindow = async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo Settings');
const overlayWindow = async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 180);

// The window's picture once it is on the screen and has settled; the colours
// a window draws are many (text edges, avatars, buttons), an empty frame has
// one or two.
async function picture(id, name) {
  await waitUntil(() => desktop.viewable(id));
  await sleep(1500);
  fs.mkdirSync(PICTURES, { recursive: true });
  return desktop.windowImage(id, path.join(PICTURES, `${name}.png`));
}

function assertSettingsPainted(image, how) {
  const share = (colour) => (image.colours[colour] ?? 0) / (image.width * image.height);
  assert.ok(image.distinct > 100, `${how}: the settings window is drawn (${image.distinct} colours: ${JSON.stringify(image.colours).slice(0, 200)})`);
  assert.ok(share('#efefef') < 0.05, `${how}: no empty grey frame`);
  assert.ok(share('#2b2d31') > 0.2, `${how}: the window's panels`);
  assert.ok((image.colours['#f2f3f5'] ?? 0) > 50, `${how}: the heading's text colour`);
}

function assertOverlayPainted(image, how) {
  assert.ok(image.distinct > 100, `${how}: the overlay is drawn (${image.distinct} colours: ${JSON.stringify(image.colours).slice(0, 200)})`);
  assert.ok((image.colours['#efefef'] ?? 0) < 100, `${how}: no empty grey frame`);
}

async function closeSettings() {
  const w = await settingsWindow();
  await desktop.xdotool('windowactivate', '--sync', w.id);
  await desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
  assert.ok(await waitUntil(async () => !(await settingsWindow())), 'the settings window closed');
}

before(async () => {
  desktop = await startDisplay({ tray: true });
  sandbox = new Sandbox();
  parlo = await Parlo.start({ sandbox, display: desktop.display });
  // Shown without Discord, so the overlay's own buttons are there (once the
  // connection attempt has settled: it applies the window rule too).
  await waitUntil(async () => ['waiting-discord', 'error'].includes((await parlo.overlayState()).status));
  await parlo.ok('set_only_show_while_discord_running', { value: false });
  trayIcon = await waitUntil(async () => (await desktop.programWindows()).find(isTrayIcon));
});

stopAfterTests(() => ({ parlo, desktop, sandbox }));

test('the settings window shows its form however it is opened', async () => {
  const ways = [
    ['gear', () => parlo.clickOverlay('settings')],
    [
      'tray',
      async () => {
        await desktop.xdotool('mousemove', trayIcon.x + (trayIcon.width >> 1), trayIcon.y + (trayIcon.height >> 1), 'click', 3);
        await sleep(800);
        await desktop.xdotool('key', 'Down', 'Down', 'Return');
      },
    ],
    ['second-launch', async () => assert.equal(await parlo.launchAgain(), 0)],
  ];
  for (const [how, open] of ways) {
    await open();
    const w = await waitUntil(settingsWindow, { timeoutMs: 20000 });
    assert.ok(w, `${how}: the settings window opened`);
    assertSettingsPainted(await picture(w.id, `settings-${how}`), how);
    await closeSettings();
  }
});

test('the overlay draws itself again after hiding and after a layout change', async () => {
  let w = await waitUntil(overlayWindow);
  assert.ok(await waitUntil(() => desktop.viewable(w.id)), 'shown');
  const { width, height } = await desktop.geometry(w.id);
  // Closing hides it; a left click on the tray icon brings it back.
  await desktop.xdotool('windowactivate', '--sync', w.id);
  await desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
  assert.ok(await waitUntil(async () => !(await desktop.viewable(w.id))), 'closing hid the overlay');
  await desktop.xdotool('mousemove', trayIcon.x + (trayIcon.width >> 1), trayIcon.y + (trayIcon.height >> 1), 'click', 1);
  // Whatever it takes to draw the overlay again, the window keeps the user's
  // size all along (a size seen during a drag is the one saved).
  const sizes = new Set();
  for (const end = Date.now() + 800; Date.now() < end; await sleep(20)) {
    const g = await desktop.geometry(w.id);
    sizes.add(`${g.width}x${g.height}`);
  }
  assert.deepEqual([...sizes], [`${width}x${height}`]);
  assertOverlayPainted(await picture(w.id, 'overlay-shown-again'), 'shown again');

  for (const [name, layout] of [['horizontal', { horizontal: true }], ['list', { horizontal: false }]]) {
    await parlo.ok('set_view_options', { value: layout });
    w = await overlayWindow();
    assertOverlayPainted(await picture(w.id, `overlay-${name}`), name);
  }
});

test('a pinned overlay has no grips: its edge neither resizes nor moves it', async () => {
  const w = await overlayWindow();
  await parlo.ok('set_pinned', { value: true });
  const before = await desktop.geometry(w.id);
  // The right edge and the top-left corner, where the grips lie when unpinned.
  await desktop.drag(before.x + before.width - 3, before.y + before.height / 2, 80, 0);
  await desktop.drag(before.x + 3, before.y + 3, 60, 40);
  await sleep(500);
  assert.deepEqual(await desktop.geometry(w.id), before);
  await parlo.ok('set_pinned', { value: false });
});

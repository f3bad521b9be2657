// The program on a desktop with a window manager and a tray host, and no
// Discord: the program's commands as the windows call them, the overlay hiding on
// close and coming back from the tray icon, its saved placement, a real click
// passing through where it paints nothing and anywhere with click-through,
// the left+right click chord, a second launch opening the
// one settings window (and only the overlay marked for gamescope), and Quit from the tray menu ending the program with
// exit code 0 without writing anything. One program runs through all of it,
// as a user's session would, so each test starts where the one before ended.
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
let trayIcon; // the tray icon's X window
let settingsFile;

const isTrayIcon = (w) => w.width > 1 && w.width <= 64 && w.height <= 64;
const settingsWindows = async () => (await desktop.programWindows()).filter((w) => w.name === 'Parlo Settings');
const clickTrayIcon = (button) =>
  desktop.xdotool('mousemove', trayIcon.x + (trayIcon.width >> 1), trayIcon.y + (trayIcon.height >> 1), 'click', button);
const toast = (events, on) => events.some((e) => e.name === 'click-through-toast' && e.payload === on);
const viewable = () => desktop.viewable(overlay.id);
const hidden = async () => !(await desktop.viewable(overlay.id));

before(async () => {
  desktop = await startDisplay({ tray: true });
  sandbox = new Sandbox();
  settingsFile = path.join(sandbox.configDir, 'settings.json');
  parlo = await Parlo.start({ sandbox, display: desktop.display });
});

stopAfterTests(() => ({ parlo, desktop, sandbox }));

test('the first start without Discord writes settings, no start-at-login entry from a build folder, keeps the overlay hidden and shows the tray icon', async () => {
  assert.ok(await waitUntil(() => fs.existsSync(settingsFile)), 'settings.json written at start');
  overlay = await waitUntil(async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 180));
  assert.ok(overlay, `the overlay window: ${JSON.stringify(await desktop.programWindows())}`);
  assert.equal(await viewable(), false, 'hidden while Discord is not running');
  trayIcon = await waitUntil(async () => (await desktop.programWindows()).find(isTrayIcon));
  assert.ok(trayIcon, `the tray icon in the tray host: ${JSON.stringify(await desktop.programWindows())}`);
  // Run from the build folder, not installed: the option starts off.
  const autostart = path.join(sandbox.configHome, 'autostart', 'com.tamber.parlo.desktop');
  assert.equal(fs.existsSync(autostart), false, 'no start-at-login entry for a program in a build folder');
  assert.equal(sandbox.readConfig('settings.json').launch_at_startup, false);
});

test('commands answer, refuse bad values in plain words, and store what they change', async () => {
  const cases = [
    ['set_opacity', { value: 300 }, (r) => !r.ok && r.value.includes('set_opacity')],
    ['set_opacity', { value: 5 }, (r) => r.ok && r.value.opacity === 20],
    ['set_alignment', { value: 'center' }, (r) => !r.ok && r.value === 'alignment must be left or right'],
    ['no_such_command', {}, (r) => !r.ok && r.value.length > 0],
    ['connect_discord', {}, (r) => r.ok || ['RPC task is not running', 'channel closed'].includes(r.value)],
  ];
  for (const [command, args, accepted] of cases) {
    const r = await parlo.call(command, args);
    assert.ok(accepted(r), `${command} ${JSON.stringify(args)} answered ${JSON.stringify(r)}`);
  }
  assert.equal(sandbox.readConfig('settings.json').opacity, 20);
});

test('shown when it need not wait for Discord; closing hides it, a left click on the tray icon brings it back', async () => {
  // Let the connection attempt settle first: its status change applies the
  // window rule with the settings it read, which may be the old ones.
  await waitUntil(async () => ['waiting-discord', 'error'].includes((await parlo.overlayState()).status));
  await parlo.ok('set_only_show_while_discord_running', { value: false });
  assert.ok(await waitUntil(viewable), 'shown');

  // The window manager's close key goes to the active window: the overlay
  // is made active first (on a busy machine that can take a moment).
  const active = async () => Number((await desktop.xdotool('getactivewindow')).trim()) === Number(overlay.id);
  await desktop.xdotool('windowactivate', '--sync', overlay.id);
  assert.ok(await waitUntil(active), 'the overlay active before its close key');
  await desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
  assert.ok(await waitUntil(hidden), 'hidden on close');
  await clickTrayIcon(1);
  assert.ok(await waitUntil(viewable), 'shown again from the tray');
  assert.equal((await parlo.ok('get_settings')).opacity, 20, 'the settings survived hiding');
  await parlo.waitPainted(overlay.id, 'the overlay shown again');
});

test('the overlay dragged by its title is saved where the user left it', async () => {
  // Shown twice, placed twice by the window manager: nothing of it is saved.
  assert.equal(sandbox.readConfig('overlay-window.json'), null);
  const [hx, hy] = handlePoint(await parlo.overlayView());
  const g = await desktop.geometry(overlay.id);
  await desktop.drag(hx, hy, 100 - g.x, 100 - g.y);
  const placement = () => sandbox.readConfig('overlay-window.json');
  const saved = await waitUntil(() => placement()?.x === 100 && placement().y === 100 && placement(), { timeoutMs: 5000 });
  assert.ok(saved, `placement: ${JSON.stringify(placement())}`);
  assert.deepEqual([saved.width, saved.height], [320, 480]);
});

test('a real click reaches the window below where the overlay paints nothing, and with click-through anywhere; the left+right chord turns it off', async () => {
  const below = await desktop.buttonWindow('700x700+0+0', path.join(sandbox.root, 'xev.out'));
  const view = await parlo.overlayView();
  // The empty panel (no Discord) is painted; the window's bottom is not.
  const [px, py] = [view.parts.empty_panel.x + (view.parts.empty_panel.width >> 1), view.parts.empty_panel.y + (view.parts.empty_panel.height >> 1)];
  const [bare, bareY] = [view.geometry.x + (view.geometry.width >> 1), view.geometry.y + view.geometry.height - 40];
  const inRegion = ([x, y]) => view.input_region.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
  assert.deepEqual([inRegion([px, py]), inRegion([bare, bareY])], [true, false], `input region ${JSON.stringify(view.input_region)}`);
  let start = below.presses();

  await desktop.xdotool('mousemove', bare, bareY, 'click', 1);
  assert.ok(await waitUntil(() => below.presses() > start, { timeoutMs: 3000 }), 'a click where the overlay paints nothing passes');
  start = below.presses();
  await desktop.xdotool('mousemove', px, py, 'click', 1);
  // Nothing to wait for: the click must not arrive.
  await sleep(500);
  assert.equal(below.presses(), start, 'without click-through the overlay takes the click on what it paints');

  await parlo.takeEvents();
  await parlo.ok('set_click_through', { value: true });
  // Clicks until one lands below: the new input shape reaches the X server on its own time.
  const landed = await waitUntil(async () => {
    await desktop.xdotool('mousemove', px, py, 'click', 1);
    return waitUntil(() => below.presses() > start, { timeoutMs: 300 });
  }, { timeoutMs: 5000 });
  assert.ok(landed, 'the click reached the window below');
  let events = await parlo.takeEvents();
  assert.ok(toast(events, true), `click-through-toast on: ${JSON.stringify(events)}`);

  await desktop.xdotool('mousemove', px, py, 'mousedown', 1, 'mousedown', 3);
  await sleep(300);
  await desktop.xdotool('mouseup', 3, 'mouseup', 1);
  assert.ok(
    await waitUntil(async () => (await parlo.ok('get_settings')).click_through === false, { timeoutMs: 5000 }),
    'the chord turned click-through off',
  );
  events = await parlo.takeEvents();
  assert.ok(toast(events, false), `click-through-toast off: ${JSON.stringify(events)}`);
  assert.equal(sandbox.readConfig('settings.json').click_through, false, "the chord's change is saved");
});

test('a second launch ends with exit code 0 and opens the one settings window', async () => {
  assert.equal(await parlo.launchAgain(), 0);
  assert.ok(await waitUntil(async () => (await settingsWindows()).length > 0), 'the settings window opened');
  // gamescope draws only marked windows above a game: the overlay (after
  // being hidden and shown) carries the mark, the settings window never.
  const mark = (id) => desktop.run('xprop', '-id', id, 'GAMESCOPE_EXTERNAL_OVERLAY');
  assert.equal((await mark(overlay.id)).trim(), 'GAMESCOPE_EXTERNAL_OVERLAY(CARDINAL) = 1');
  assert.match(await mark((await settingsWindows())[0].id), /not found/);
  const icons = (await desktop.programWindows()).filter(isTrayIcon);
  assert.equal(icons.length, 1, `one tray icon: ${JSON.stringify(icons)}`);
  const settings = await parlo.attachSettings();
  assert.equal(settings.window_id, (await settingsWindows())[0].id, 'the inspection reads the window on the screen');
  assert.deepEqual(await parlo.call('redirect_uri'), { ok: true, value: 'http://localhost' });

  await parlo.ok('open_settings');
  await parlo.ok('open_settings');
  // Nothing to wait for: a second window must not appear.
  await sleep(1000);
  assert.equal((await settingsWindows()).length, 1, 'asking again reuses the one settings window');
});

test('Quit from the tray menu ends the program with exit code 0 and writes nothing', async () => {
  // Lets the placement save's debounce pass, so only writes at exit would show.
  await sleep(1000);
  const before = sandbox.snapshot();
  const windowsBefore = (await desktop.visibleProgramWindows()).length;
  await clickTrayIcon(3);
  assert.ok(await waitUntil(async () => (await desktop.visibleProgramWindows()).length > windowsBefore), 'the tray menu opened');
  await desktop.xdotool('key', 'Up', 'Return');
  let exit = 'still running after 20 s';
  parlo.exited.then((r) => (exit = r));
  await waitUntil(() => typeof exit === 'object', { timeoutMs: 20000 });
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.deepEqual(sandbox.snapshot(), before, 'nothing written at exit');
});

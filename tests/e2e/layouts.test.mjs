// Overlay layouts in the real program: "only speaking" chosen in the settings
// window hides the silent rows and brings a row back while its member speaks;
// the horizontal strip makes the overlay wide and short where the user put it,
// the placement file taking the strip's size; Reduce motion gives the overlay
// its reduced look; all of them hold after a restart. The desktop's
// animations turned off (GNOME's switch) give the reduced look by themselves.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { waitUntil } from './lib/desktop.mjs';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, clickToggle, rowOf, shownIds, startDisplay, storedToken } from './lib/parlo.mjs';

let desktop;
let sandbox;
let sim;
let parlo;
const channel = '740';
const crew = members(4);
const [talker] = crew;
// Written as a user's editor would, so the program's rewrite shows.
const PLACEMENT = '{ "x": 200, "y": 120, "width": 320, "height": 480 }\n';
let placementFile;

const overlayWindow = () =>
  waitUntil(async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 100));

async function startParlo(env = {}) {
  parlo = await Parlo.start({ sandbox, display: desktop.display, env });
  await parlo.waitStatus('connected');
  await sim.waitSubscribed(`SPEAKING_START:${channel}`);
}

before(async () => {
  desktop = await startDisplay();
  sandbox = new Sandbox();
  placementFile = path.join(sandbox.configDir, 'overlay-window.json');
  sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'layout-token' });
  await sim.command('channel', { channel_id: channel, name: 'Strip', members: crew, select: true });
  sandbox.writeConfig('token.json', storedToken('layout-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false });
  fs.writeFileSync(placementFile, PLACEMENT, { mode: 0o600 });
  await startParlo();
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await desktop?.stop();
  sandbox?.remove();
});

test('only speaking: silent rows leave, a row comes back while its member speaks and leaves again after', async () => {
  await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 5, { what: '5 rows' });
  await parlo.settingsPage();
  assert.equal(await clickToggle(parlo, 'Only show members while they speak'), true);
  await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 0, { timeoutMs: 10000, what: 'the silent rows to leave' });
  assert.equal(sandbox.readConfig('view-options.json').only_speaking, true);

  await sim.command('speak', { user_id: talker.id, speaking: true });
  const back = await parlo.waitFor(({ overlay }) => shownIds(overlay).join() === talker.id && overlay, { what: 'the speaker back alone' });
  assert.equal(rowOf(back, talker.id).speaking, true);

  await sim.command('speak', { user_id: talker.id, speaking: false });
  const gone = await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 0 && overlay, { timeoutMs: 10000, what: 'the speaker to leave once silent' });
  assert.equal(gone.rows.length, 5, 'rows fade, they are not removed');
  assert.ok(gone.rows.every((r) => r.quiet || r.own), 'the faded rows are the quiet ones');

  // Reduce motion, checked in the settings window, gives the overlay its reduced look.
  assert.equal(await clickToggle(parlo, 'Reduce motion'), true);
  await parlo.waitFor(({ overlay }) => overlay.reduce_motion, { what: 'the reduced look' });
  const stored = sandbox.readConfig('view-options.json');
  assert.equal(stored.reduce_motion, true);
  assert.ok(!('desktop_reduce_motion' in stored), "the desktop's wish is not stored");
  assert.equal(typeof (await parlo.ok('get_view_options')).desktop_reduce_motion, 'boolean');
});

test('horizontal: the overlay becomes wide and short where it was, and stays so after a restart', async () => {
  const before = await overlayWindow();
  assert.deepEqual([before.x, before.y, before.width, before.height], [200, 120, 320, 480], 'the saved placement');

  await parlo.ok('set_view_options', { value: { horizontal: true } });
  const strip = await waitUntil(async () => {
    const w = await overlayWindow();
    return w.width > w.height && w;
  });
  assert.ok(strip, 'the window became a strip');
  assert.deepEqual([strip.x, strip.y], [before.x, before.y], 'the top-left corner stays');
  assert.ok(strip.height < 200 && strip.width >= 500, `strip ${strip.width}x${strip.height}`);
  await parlo.waitFor(({ overlay }) => overlay.view_options.horizontal, { what: 'the horizontal overlay' });
  const placement = () => sandbox.readConfig('overlay-window.json');
  const saved = await waitUntil(() => placement()?.width === strip.width && placement(), { timeoutMs: 5000 });
  assert.deepEqual(saved, { x: 200, y: 120, width: strip.width, height: strip.height }, "the user's position with the strip's size");

  await parlo.stop();
  await startParlo();
  const again = await overlayWindow();
  assert.deepEqual([again.x, again.y, again.width, again.height], [strip.x, strip.y, strip.width, strip.height]);
  await parlo.waitFor(({ overlay: o }) => o.reduce_motion && o.view_options.horizontal && o.view_options.only_speaking, {
    what: 'both layouts and the reduced look after the restart',
  });
  assert.deepEqual(placement(), saved);
});

test("the desktop's animations turned off give the reduced look without the option, which stays off", async () => {
  await parlo.ok('set_view_options', { value: { reduce_motion: false } });
  await parlo.waitFor(({ overlay }) => !overlay.reduce_motion, { what: 'the usual look' });
  await parlo.stop();
  // GNOME's switch, as GSettings' key-file store holds it in the user's folder.
  const keyfile = path.join(sandbox.configHome, 'glib-2.0', 'settings', 'keyfile');
  fs.mkdirSync(path.dirname(keyfile), { recursive: true });
  fs.writeFileSync(keyfile, '[org/gnome/desktop/interface]\nenable-animations=false\n');
  await startParlo({ GSETTINGS_BACKEND: 'keyfile' });
  await parlo.waitFor(({ overlay }) => overlay.reduce_motion, { what: "the desktop's reduced look" });
  const view = await parlo.ok('get_view_options');
  assert.deepEqual([view.reduce_motion, view.desktop_reduce_motion], [false, true]);
  assert.equal(sandbox.readConfig('view-options.json').reduce_motion, false);
  assert.ok(!('desktop_reduce_motion' in sandbox.readConfig('view-options.json')));
});

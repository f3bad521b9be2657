// "Only while in a voice channel" in the real program: the overlay goes away
// when the user leaves voice and comes back when a channel is selected, and
// coming back leaves the keyboard focus with the window the user is in.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { waitUntil } from './lib/desktop.mjs';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, startDisplay, storedToken } from './lib/parlo.mjs';

let desktop;
let sandbox;
let sim;
let parlo;
const channel = '750';

before(async () => {
  desktop = await startDisplay();
  sandbox = new Sandbox();
  sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'voice-token' });
  await sim.command('channel', { channel_id: channel, name: 'Lobby', members: members(2), select: true });
  sandbox.writeConfig('token.json', storedToken('voice-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false });
  sandbox.writeConfig('view-options.json', { only_in_voice: true });
  parlo = await Parlo.start({ sandbox, display: desktop.display });
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await desktop?.stop();
  sandbox?.remove();
});

test('leaving voice hides the overlay; selecting a channel shows it without taking the focus', async () => {
  await parlo.waitStatus('connected');
  await parlo.waitFor(({ overlay }) => overlay.rows.filter((r) => r.shown).length === 3, { what: 'the channel' });
  const overlay = await waitUntil(async () => (await desktop.programWindows()).find((w) => w.name === 'Parlo' && w.width >= 100));
  assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'shown in a channel');

  await sim.command('select_channel', { channel_id: null });
  assert.ok(await waitUntil(async () => !(await desktop.viewable(overlay.id))), 'hidden outside voice');

  // The user works in another window meanwhile.
  const other = await desktop.buttonWindow('400x300+500+300', path.join(sandbox.root, 'xev.out'));
  const otherId = (await desktop.run('xdotool', 'search', '--name', 'below')).trim().split('\n')[0];
  await desktop.xdotool('windowactivate', '--sync', otherId);
  assert.ok(other);

  await sim.command('select_channel', { channel_id: channel });
  assert.ok(await waitUntil(() => desktop.viewable(overlay.id)), 'shown again in a channel');
  await parlo.waitFor(({ overlay }) => overlay.visible && overlay.rows.filter((r) => r.shown).length === 3, { what: 'the channel again' });
  await parlo.waitPainted(overlay.id, 'the overlay shown again');
  const active = Number((await desktop.xdotool('getactivewindow')).trim());
  assert.equal(active, Number(otherId), 'the focus stayed with the window the user was in');
  assert.equal(sandbox.readConfig('settings.json').only_in_voice, undefined, 'settings.json never holds the option');
});

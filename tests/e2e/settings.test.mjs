// Settings from the settings window: the overlay follows each toggle at once,
// everything survives a restart, and the join history fills and clears.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, clickButton, clickToggle, setRange, startDisplay, storedToken } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
let parlo;
const channel = '720';
const crew = members(4);

before(async () => {
  display = await startDisplay();
  sandbox = new Sandbox();
  sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'settings-token' });
  await sim.command('channel', { channel_id: channel, name: 'Lobby', members: crew, select: true });
  sandbox.writeConfig('token.json', storedToken('settings-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false });
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await display?.stop();
  sandbox?.remove();
});

test('overlay toggles apply at once and survive a restart', async () => {
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  const settings = await parlo.settingsPage();

  await clickToggle(settings, 'Keep names fully visible');
  await clickToggle(settings, 'Align the member list to the right');
  await setRange(settings, '.slider-label-wrap input[type=range]', 60);
  await parlo.overlay.waitFor(
    `(() => { const o = document.querySelector('.overlay');
       return o.classList.contains('keep-names') && o.classList.contains('is-align-right') &&
              o.style.getPropertyValue('--overlay-opacity') === '0.6'; })()`,
    { timeoutMs: 20000, what: 'keep-names, right alignment and 60% opacity on the overlay' },
  );
  await clickToggle(settings, 'Pin the overlay');
  await parlo.overlay.waitFor(`document.querySelector('.overlay').classList.contains('is-pinned')`);

  const saved = sandbox.readConfig('settings.json');
  assert.equal(saved.keep_names_visible, true);
  assert.equal(saved.alignment, 'right');
  assert.equal(saved.opacity, 60);
  assert.equal(saved.pinned, true);

  await parlo.stop();
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  await parlo.overlay.waitFor(
    `['keep-names', 'is-align-right', 'is-pinned'].every((c) => document.querySelector('.overlay').classList.contains(c))`,
    { what: 'the saved overlay settings after a restart' },
  );
  const view = (await parlo.call('get_settings')).value;
  assert.equal(view.opacity, 60);
});

test('join history fills while enabled and clears', async () => {
  const settings = await parlo.settingsPage();
  await clickButton(settings, 'Join History', '.settings-tabs');
  await settings.waitFor(`document.querySelector('.join-history') !== null`);
  await clickToggle(settings, 'Enable join/leave notifications');
  assert.equal(sandbox.readConfig('settings.json').join_history_enabled, true);

  await sim.waitSubscribed(`VOICE_STATE_CREATE:${channel}`);
  const guest = { id: '390000000000000001', username: 'guest', global_name: 'Guest Star' };
  await sim.command('join', { channel_id: channel, member: guest });
  await sim.command('leave', { channel_id: channel, user_id: guest.id });
  const rows = await settings.waitFor(
    `(() => { const r = [...document.querySelectorAll('.join-history-row')].map((e) => e.textContent);
       return r.length >= 2 ? r : null; })()`,
    { what: 'two join history rows' },
  );
  assert.ok(rows.every((r) => r.includes('Guest Star')), JSON.stringify(rows));
  const stored = sandbox.readConfig('join-history.json');
  assert.ok(Array.isArray(stored) && stored.length >= 2, 'join-history.json holds the entries');

  await clickButton(settings, 'Clear list', '.join-history');
  await settings.waitFor(`document.querySelectorAll('.join-history-row').length === 0 && document.querySelector('.join-history-empty') !== null`, {
    what: 'an empty join history',
  });
});

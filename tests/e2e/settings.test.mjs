// Settings from the settings window: the overlay follows each toggle at once,
// everything survives a restart, and the join history fills and clears.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitUntil } from './lib/desktop.mjs';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, clickButton, clickToggle, setRange, startDisplay, storedToken } from './lib/parlo.mjs';

// The opacity slider moves in steps of 5 %.
const OPACITY_STEP = 5;
const EMPTY_HISTORY = "No join or leave events yet. They'll show up here when people join or leave a voice channel.";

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
  await parlo.settingsPage();

  assert.equal(await clickToggle(parlo, 'Keep names fully visible'), true);
  assert.equal(await clickToggle(parlo, 'Align the member list to the right'), true);
  await setRange(parlo, 'Opacity', 60 / OPACITY_STEP);
  await parlo.waitFor(({ overlay: o }) => o.keep_names && o.right_aligned && Math.abs(o.opacity - 0.6) < 1e-9, {
    timeoutMs: 20000,
    what: 'keep-names, right alignment and 60% opacity on the overlay',
  });
  const label = (await parlo.settingsView()).widgets.find((w) => w.role === 'label' && /^\d+%$/.test(w.text));
  assert.equal(label?.text, '60%', "the slider's value beside it");
  assert.equal(await clickToggle(parlo, 'Pin the overlay'), true);
  await parlo.waitFor(({ overlay: o }) => o.pinned, { what: 'the pinned overlay' });

  const saved = sandbox.readConfig('settings.json');
  assert.equal(saved.keep_names_visible, true);
  assert.equal(saved.alignment, 'right');
  assert.equal(saved.opacity, 60);
  assert.equal(saved.pinned, true);

  await parlo.stop();
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  await parlo.waitFor(({ overlay: o }) => o.keep_names && o.right_aligned && o.pinned, {
    what: 'the saved overlay settings after a restart',
  });
  const view = (await parlo.call('get_settings')).value;
  assert.equal(view.opacity, 60);
});

test('join history fills while enabled and clears', async () => {
  await parlo.settingsPage();
  await clickButton(parlo, 'Join History');
  await parlo.waitFor(({ settings }) => settings.tab === 'join-history', { what: 'the Join History tab' });
  assert.equal(await clickToggle(parlo, 'Enable join/leave notifications'), true);
  assert.equal(sandbox.readConfig('settings.json').join_history_enabled, true);

  await sim.waitSubscribed(`VOICE_STATE_CREATE:${channel}`);
  const guest = { id: '390000000000000001', username: 'guest', global_name: 'Guest Star' };
  await sim.command('join', { channel_id: channel, member: guest });
  await sim.command('leave', { channel_id: channel, user_id: guest.id });
  const history = (settings) => settings.widgets.find((w) => w.role === 'list' && w.name === 'Join history');
  const rows = await parlo.waitFor(({ settings }) => {
    const r = history(settings)?.items.map((i) => i.text) ?? [];
    return r.length >= 2 && r;
  }, { what: 'two join history rows' });
  assert.ok(rows.every((r) => r.includes('Guest Star')), JSON.stringify(rows));
  // Writes come at once, then at most once a second.
  const stored = await waitUntil(() => {
    const entries = sandbox.readConfig('join-history.json');
    return Array.isArray(entries) && entries.length >= 2 && entries;
  });
  assert.ok(stored, `join-history.json holds the entries: ${JSON.stringify(sandbox.readConfig('join-history.json'))}`);

  await clickButton(parlo, 'Clear list');
  await parlo.waitFor(({ settings }) => !history(settings)?.items.length && settings.widgets.some((w) => w.role === 'label' && w.text === EMPTY_HISTORY), {
    what: 'an empty join history',
  });
  assert.deepEqual(sandbox.readConfig('join-history.json'), [], 'the file is cleared too');
});

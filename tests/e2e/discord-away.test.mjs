// Discord going away and coming back: the overlay hides (the user keeps the
// default "only show while Discord is running"), shows again when Discord
// returns, and the connection resumes by itself.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, shownIds, startDisplay, storedToken } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
let parlo;

// The returning "Discord" is a new process that knows no earlier tokens.
const startSim = async () => {
  const s = await Sim.start({ ipcDir: sandbox.runtime, args: ['--accept-any-token=true'] });
  await s.command('channel', { channel_id: '730', name: 'Back again', members: members(2), select: true });
  return s;
};

// Whether the overlay is on the screen, as the program and the X server see it.
const onScreen = async () => {
  const o = await parlo.overlayView();
  return o.visible && (await display.viewable(o.window_id));
};

before(async () => {
  display = await startDisplay();
  sandbox = new Sandbox();
  sandbox.writeConfig('token.json', storedToken('away-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false });
  sim = await startSim();
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await display?.stop();
  sandbox?.remove();
});

test('the overlay hides while Discord is gone and the connection resumes when it returns', async () => {
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 3, { what: 'the channel' });
  assert.equal(await onScreen(), true);

  await sim.stop();
  await parlo.waitFor(async () => !(await onScreen()), { timeoutMs: 15000, what: 'the overlay to hide' });
  assert.notEqual((await parlo.overlayView()).status, 'connected');
  await sandbox.waitLog(/Discord is no longer running/);

  sim = await startSim();
  await parlo.waitFor(onScreen, { timeoutMs: 15000, what: 'the overlay to return' });
  await parlo.waitStatus('connected', 20000);
  await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 3, { what: 'the channel again' });
  await sim.waitEvent((e) => e.type === 'authenticate' && e.accepted, 5000);
  assert.equal(sim.events.filter((e) => e.type === 'authorize').length, 0, 'no new approval');
  await sandbox.waitLog(/Discord is running[\s\S]*Discord is no longer running[\s\S]*Discord is running/);
});

// Asked to end by the system (a logout's or a service manager's SIGTERM,
// Ctrl+C's SIGINT, a closed terminal's SIGHUP), the program ends as the
// tray's Quit does: what waits to be written is written, and it exits with 0.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, rowOf, startDisplay, storedToken } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
const channel = '710';

before(async () => {
  display = await startDisplay();
  sandbox = new Sandbox();
  sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'quit-token' });
  await sim.command('channel', { channel_id: channel, name: 'Late night', members: members(2), select: true });
  sandbox.writeConfig('token.json', storedToken('quit-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false, join_history_enabled: true });
});

after(async () => {
  await sim?.stop();
  await display?.stop();
  sandbox?.remove();
});

for (const [i, signal] of ['SIGTERM', 'SIGINT', 'SIGHUP'].entries()) {
  test(`${signal} right after three joins: every join is on disk and the exit status is 0`, async () => {
    const parlo = await Parlo.start({ sandbox, display: display.display });
    try {
      await parlo.waitStatus('connected');
      await sim.waitSubscribed(`VOICE_STATE_CREATE:${channel}`);
      const guests = members(3, { prefix: `guest${i}`, firstId: 391000000000000001n + BigInt(i * 10) });
      for (const guest of guests) await sim.command('join', { channel_id: channel, member: guest });
      // Each join is recorded before the overlay shows its row.
      for (const guest of guests) await parlo.waitFor(({ overlay }) => rowOf(overlay, guest.id), { what: `${guest.id}'s row` });
      const exited = parlo.exited;
      parlo.child.kill(signal);
      const timer = setTimeout(() => parlo.child.kill('SIGKILL'), 15000);
      const { code, signal: killedBy } = await exited;
      clearTimeout(timer);
      assert.deepEqual({ code, killedBy }, { code: 0, killedBy: null }, parlo.output);
      const stored = sandbox.readConfig('join-history.json');
      const joined = stored.filter((e) => e.kind === 'join').map((e) => e.user_id);
      for (const guest of guests) assert.ok(joined.includes(guest.id), `${guest.id} on disk: ${JSON.stringify(stored)}`);
    } finally {
      await parlo.stop();
      // The next run starts in the same channel without this run's guests.
      for (const guest of members(3, { prefix: `guest${i}`, firstId: 391000000000000001n + BigInt(i * 10) }))
        await sim.command('leave', { channel_id: channel, user_id: guest.id });
    }
  });
}

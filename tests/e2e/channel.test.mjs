// A channel of 25 members on the real overlay: rows, speaking rings, mute and
// deafen marks, joins and leaves (one leave waits the real removal time), and
// the user card's volume slider and profile link.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { sleep } from '../../scripts/lib/cdp.mjs';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, clickButton, rowSelector, setRange, startDisplay, storedToken } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
let parlo;
const channel = '700';
const crew = members(24); // with the user: 25 in the channel
const [talker, muter, deafened, leaver, carded] = crew;
const has = (selector) => `document.querySelector(${JSON.stringify(selector)}) !== null`;

before(async () => {
  display = await startDisplay();
  sandbox = new Sandbox();
  sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'channel-token' });
  await sim.command('channel', { channel_id: channel, name: 'Raid night', members: crew, select: true });
  sandbox.writeConfig('token.json', storedToken('channel-token'));
  sandbox.writeConfig('settings.json', { launch_at_startup: false });
  parlo = await Parlo.start({ sandbox, display: display.display });
  await parlo.waitStatus('connected');
  await sim.waitSubscribed(`SPEAKING_START:${channel}`);
  await sim.waitSubscribed(`VOICE_STATE_DELETE:${channel}`);
});

after(async () => {
  await parlo?.stop();
  await sim?.stop();
  await display?.stop();
  sandbox?.remove();
});

test('25 members in name order, with the channel name', async () => {
  await parlo.overlay.waitFor(`document.querySelectorAll('.user-row').length === 25`, { what: '25 rows' });
  const names = await parlo.overlay.eval(`[...document.querySelectorAll('.user-row .name')].map((n) => n.textContent)`);
  const expected = [...crew.map((m) => m.global_name), 'Sim User'].sort((a, b) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1));
  assert.deepEqual(names, expected);
  assert.equal(await parlo.overlay.eval(`document.querySelector('.channel-name').textContent`), 'Raid night');
});

test('one SPEAKING_START rings the member; SPEAKING_STOP clears it', async () => {
  await sim.command('speak', { user_id: talker.id, speaking: true });
  await parlo.overlay.waitFor(has(`${rowSelector(talker.id)}.speaking .avatar-wrap.speaking`), { what: 'the ring' });
  assert.equal(await parlo.overlay.eval(`document.querySelectorAll('.user-row.speaking').length`), 1);
  await sim.command('speak', { user_id: talker.id, speaking: false });
  await parlo.overlay.waitFor(`!(${has(`${rowSelector(talker.id)}.speaking`)})`, { what: 'the ring to go' });
});

test('mute and deafen marks, self and server', async () => {
  await sim.command('update', { user_id: muter.id, self_mute: true });
  await sim.command('update', { user_id: deafened.id, deaf: true });
  await parlo.overlay.waitFor(has(`${rowSelector(muter.id)} .name-pill.dim .status-icons svg.icon:not(.danger) title`), {
    what: 'the mute mark',
  });
  await parlo.overlay.waitFor(has(`${rowSelector(deafened.id)} .status-icons svg.danger`), { what: 'the server deafen mark' });
  const titles = await parlo.overlay.eval(
    `[...document.querySelectorAll('${rowSelector(deafened.id)} .status-icons title')].map((t) => t.textContent)`,
  );
  assert.ok(titles.includes('Server deafened'), JSON.stringify(titles));
  await sim.command('update', { user_id: muter.id, self_mute: false });
  await parlo.overlay.waitFor(`!(${has(`${rowSelector(muter.id)} .status-icons`)})`, { what: 'the mute mark to go' });
});

test('a join is highlighted; a leave is marked, then removed after its time', async () => {
  const guest = { id: '390000000000000002', username: 'latecomer', global_name: 'Latecomer' };
  await sim.command('join', { channel_id: channel, member: guest });
  await parlo.overlay.waitFor(has(`${rowSelector(guest.id)}.is-joined .name-pill.joined`), { what: 'the join highlight' });

  // Leaving while speaking: the leaving row shows no ring.
  await sim.command('speak', { user_id: leaver.id, speaking: true });
  await parlo.overlay.waitFor(has(`${rowSelector(leaver.id)}.speaking`), { what: 'the leaver speaking' });
  await sim.command('leave', { channel_id: channel, user_id: leaver.id });
  await parlo.overlay.waitFor(has(`${rowSelector(leaver.id)}.is-leaving, ${rowSelector(leaver.id)}.is-leaving-out`), {
    what: 'the leave mark',
  });
  assert.equal(await parlo.overlay.eval(has(`${rowSelector(leaver.id)}.speaking, ${rowSelector(leaver.id)} .speaking`)), false);
  const left = Date.now();
  await parlo.overlay.waitFor(`!(${has(rowSelector(leaver.id))})`, { timeoutMs: 90000, intervalMs: 500, what: 'the row to go' });
  const waited = Date.now() - left;
  assert.ok(waited > 50000, `the leaving row stayed ${waited} ms`);
});

async function openCard(member) {
  await parlo.overlay.eval(`(() => {
    const pill = document.querySelector('${rowSelector(member.id)} .name-pill');
    const r = pill.getBoundingClientRect();
    pill.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
      clientX: r.left + 10, clientY: r.top + 5 }));
  })()`);
  await parlo.overlay.waitFor(has('.user-menu .user-menu-name'), { what: 'the user card' });
  assert.equal(await parlo.overlay.eval(`document.querySelector('.user-menu-name').textContent`), member.global_name);
}

test('user card: the volume reaches Discord mapped, and the answer updates the state', async () => {
  await openCard(carded);
  await parlo.overlay.eval(`[...document.querySelectorAll('.user-menu-item')].find((b) => b.textContent.includes('Volume')).click()`);
  await parlo.overlay.waitFor(has('.user-menu-slider input[type=range]'), { what: 'the volume slider' });
  await setRange(parlo.overlay, '.user-menu-slider input[type=range]', 150);
  const sent = await sim.waitCommand('SET_USER_VOICE_SETTINGS');
  assert.equal(sent.args.user_id, carded.id);
  assert.equal(sent.args.volume, 141, 'the mapped 141.25 goes out as the whole number Discord takes');
  const done = await sim.waitEvent((e) => e.type === 'volume' && e.user_id === carded.id);
  let member;
  for (let i = 0; i < 50 && !(member && Math.abs(member.volume - done.volume) < 0.01); i++) {
    member = (await parlo.overlayState()).users.find((u) => u.id === carded.id);
    await sleep(100);
  }
  assert.ok(Math.abs(member.volume - done.volume) < 0.01, `state volume ${member.volume}, Discord ${done.volume}`);
  assert.equal(await parlo.overlay.eval(`document.querySelector('.user-menu-error')?.textContent ?? null`), null);
  await parlo.overlay.eval(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
});

test('user card: "Open profile" hands the Discord profile address to the system opener', async () => {
  await openCard(carded);
  await clickButton(parlo.overlay, 'Open profile', '.user-menu');
  await parlo.overlay.waitFor(`!(${has('.user-menu')})`, { what: 'the card to close' });
  for (let i = 0; i < 50 && sandbox.opened().length === 0; i++) await sleep(100);
  assert.deepEqual(sandbox.opened(), [`discord://-/users/${carded.id}`]);
});

test('user card: with no program for discord: addresses, the card stays and says so', async () => {
  sandbox.setDiscordHandler(false);
  try {
    await sleep(1000); // the desktop's list of programs notices the change
    const openedBefore = sandbox.opened().length;
    await openCard(carded);
    await clickButton(parlo.overlay, 'Open profile', '.user-menu');
    await parlo.overlay.waitFor(`document.querySelector('.user-menu-error')?.textContent === 'Could not open Discord.'`, {
      what: 'the failure in the card',
    });
    assert.equal(await parlo.overlay.eval(has('.user-menu')), true, 'the card stays open');
    assert.equal(sandbox.opened().length, openedBefore, 'nothing was handed to the opener');
    assert.match(sandbox.log(), /could not open a Discord profile: no program is set up to open discord: addresses/);
  } finally {
    sandbox.setDiscordHandler(true);
  }
});

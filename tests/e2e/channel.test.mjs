// A channel of 25 members on the real overlay: rows, speaking rings, mute and
// deafen marks, joins and leaves (one leave waits the real removal time), and
// the user card's volume slider and profile link, worked with the real
// pointer and keys.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { Parlo, Sandbox, rowOf, shownIds, sleep, startDisplay, storedToken } from './lib/parlo.mjs';

let display;
let sandbox;
let sim;
let parlo;
const channel = '700';
const crew = members(24); // with the user: 25 in the channel
const [talker, muter, deafened, leaver, carded] = crew;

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

const grow = (r, by) => ({ x: r.x - by, y: r.y - by, width: r.width + 2 * by, height: r.height + 2 * by });
// How many pixels of the overlay's picture in `rect` pass `hue`.
async function pixels(rect, hue) {
  const { colours } = await parlo.overlayImage(undefined, rect);
  let n = 0;
  for (const [hex, count] of Object.entries(colours)) {
    const v = parseInt(hex.slice(1), 16);
    if (hue([v >> 16, (v >> 8) & 0xff, v & 0xff])) n += count;
  }
  return n;
}
const green = ([r, g, b]) => g > r + 30 && g > b + 15;
const red = ([r, g, b]) => r > g + 80 && r > b + 60;
// The speaking ring's pixels: around the member's avatar.
const ringPixels = async (id) => pixels(grow(rowOf(await parlo.overlayView(), id).avatar, 4), green);
const row = async (id) => rowOf(await parlo.overlayView(), id);

test('25 members in name order, with the channel name', async () => {
  const overlay = await parlo.waitFor(({ overlay: o }) => shownIds(o).length === 25 && o, { what: '25 rows' });
  const names = overlay.rows.filter((r) => r.shown).map((r) => r.name);
  const expected = [...crew.map((m) => m.global_name), 'Sim User'].sort((a, b) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1));
  assert.deepEqual(names, expected);
  assert.equal(overlay.title, 'Raid night');
  assert.ok(overlay.parts.channel_name, 'the channel name is drawn');
});

test('one SPEAKING_START rings the member; SPEAKING_STOP clears it', async () => {
  const silent = await ringPixels(talker.id);
  await sim.command('speak', { user_id: talker.id, speaking: true });
  await parlo.waitFor(({ overlay: o }) => rowOf(o, talker.id)?.speaking, { what: 'the talker speaking' });
  await parlo.waitFor(async () => (await ringPixels(talker.id)) > silent + 100, { what: `the ring drawn (${silent} green pixels before)` });
  assert.deepEqual((await parlo.overlayView()).rows.filter((r) => r.speaking).map((r) => r.id), [talker.id]);
  await sim.command('speak', { user_id: talker.id, speaking: false });
  await parlo.waitFor(({ overlay: o }) => !rowOf(o, talker.id).speaking, { what: 'the talker silent' });
  await parlo.waitFor(async () => (await ringPixels(talker.id)) <= silent + 20, { what: 'the ring to go' });
});

test('mute and deafen marks, self and server', async () => {
  await sim.command('update', { user_id: muter.id, self_mute: true });
  await sim.command('update', { user_id: deafened.id, deaf: true });
  const mute = await parlo.waitFor(({ overlay: o }) => {
    const r = rowOf(o, muter.id);
    return r?.muted && r.marks.length === 1 && r;
  }, { what: 'the mute mark' });
  assert.equal(mute.server_muted, false);
  assert.equal(mute.label, `${muter.global_name}, muted`);
  assert.equal(await pixels(mute.marks[0].rect, red), 0, 'a self-mute is not drawn in red');
  const deaf = await parlo.waitFor(({ overlay: o }) => {
    const r = rowOf(o, deafened.id);
    return r?.server_deafened && r.marks.some((m) => m.text === 'Server deafened') && r;
  }, { what: 'the server deafen mark' });
  assert.equal(deaf.label, `${deafened.global_name}, server deafened`);
  const mark = deaf.marks.find((m) => m.text === 'Server deafened');
  assert.ok((await pixels(mark.rect, red)) > 20, "the server's mark is drawn in red");
  await sim.command('update', { user_id: muter.id, self_mute: false });
  await parlo.waitFor(({ overlay: o }) => {
    const r = rowOf(o, muter.id);
    return !r.muted && r.marks.length === 0;
  }, { what: 'the mute mark to go' });
});

test('a join is highlighted; a leave is marked, then removed after its time', async () => {
  const guest = { id: '390000000000000002', username: 'latecomer', global_name: 'Latecomer' };
  await sim.command('join', { channel_id: channel, member: guest });
  const joined = await parlo.waitFor(({ overlay: o }) => rowOf(o, guest.id)?.joined && rowOf(o, guest.id), { what: 'the join highlight' });
  assert.equal(joined.label, 'Latecomer, joined');
  assert.ok((await pixels(joined.pill, green)) > 20, 'the joined pill is drawn green');

  // Leaving while speaking: the leaving row shows no ring.
  const silent = await ringPixels(leaver.id);
  await sim.command('speak', { user_id: leaver.id, speaking: true });
  await parlo.waitFor(async ({ overlay: o }) => rowOf(o, leaver.id)?.speaking && (await ringPixels(leaver.id)) > silent + 100, {
    what: 'the leaver speaking',
  });
  await sim.command('leave', { channel_id: channel, user_id: leaver.id });
  const leaving = await parlo.waitFor(({ overlay: o }) => rowOf(o, leaver.id)?.leaving && rowOf(o, leaver.id), { what: 'the leave mark' });
  assert.equal(leaving.speaking, false);
  assert.equal(leaving.label, `${leaver.global_name}, leaving`);
  assert.ok((await ringPixels(leaver.id)) <= silent + 20, 'no ring on the leaving row');
  const left = Date.now();
  await parlo.waitFor(({ overlay: o }) => !rowOf(o, leaver.id), { timeoutMs: 90000, intervalMs: 500, what: 'the row to go' });
  const waited = Date.now() - left;
  assert.ok(waited > 50000, `the leaving row stayed ${waited} ms`);
});

// Right-clicks the member's name and waits for their card.
async function openCard(member) {
  await parlo.click((await row(member.id)).pill, 3);
  const { card } = await parlo.waitFor(({ overlay: o }) => o.card?.user_id === member.id && o, { what: 'the user card' });
  assert.equal(card.name, `Options for ${member.global_name}`);
  return card;
}

const cardItem = (card, text) => card.items.find((i) => i.text === text);

test('user card: the volume reaches Discord mapped, and the answer updates the state', async () => {
  const card = await openCard(carded);
  await parlo.click(cardItem(card, 'Volume').rect);
  const { slider } = await parlo.waitFor(({ overlay: o }) => o.card?.slider && o.card, { what: 'the volume slider' });
  // The slider has the focus: the arrow keys move it to 150.
  await parlo.xdotool('key', '--delay', 15, '--repeat', 150 - slider.value, 'Right');
  await parlo.waitFor(({ overlay: o }) => o.card?.slider?.value === 150, { what: 'the slider at 150' });
  const sent = (e) => e.type === 'recv' && e.payload?.cmd === 'SET_USER_VOICE_SETTINGS';
  const done = await sim.waitEvent((e) => e.type === 'volume' && e.user_id === carded.id && e.requested === 141, 20000);
  const volumes = sim.events.filter(sent).map((e) => e.payload.args);
  assert.ok(volumes.every((a) => a.user_id === carded.id && Number.isInteger(a.volume)), JSON.stringify(volumes));
  let member;
  for (let i = 0; i < 50 && !(member && Math.abs(member.volume - done.volume) < 0.01); i++) {
    member = (await parlo.overlayState()).users.find((u) => u.id === carded.id);
    await sleep(100);
  }
  assert.ok(Math.abs(member.volume - done.volume) < 0.01, `state volume ${member.volume}, Discord ${done.volume}`);
  const last = sim.events.filter(sent).at(-1)?.payload.args.volume;
  assert.ok(last === undefined || last === 141, `the last volume sent is 141 (the mapped 141.25 as the whole number Discord takes), not ${last}`);
  assert.equal((await parlo.overlayView()).card.error, null);
  await parlo.key('Escape');
  await parlo.waitFor(({ overlay: o }) => !o.card, { what: 'the card closed by Escape' });
});

test('user card: "Open profile" hands the Discord profile address to the system opener', async () => {
  const card = await openCard(carded);
  await parlo.click(cardItem(card, 'Open profile').rect);
  await parlo.waitFor(({ overlay: o }) => !o.card, { what: 'the card to close' });
  for (let i = 0; i < 50 && sandbox.opened().length === 0; i++) await sleep(100);
  assert.deepEqual(sandbox.opened(), [`discord://-/users/${carded.id}`]);
});

test('user card: with no program for discord: addresses, the card stays and says so', async () => {
  sandbox.setDiscordHandler(false);
  try {
    await sleep(1000); // the desktop's list of programs notices the change
    const openedBefore = sandbox.opened().length;
    const card = await openCard(carded);
    await parlo.click(cardItem(card, 'Open profile').rect);
    const shown = await parlo.waitFor(({ overlay: o }) => o.card?.error === 'Could not open Discord.' && o.card, {
      what: 'the failure in the card',
    });
    assert.ok(shown.texts.includes('Could not open Discord.'), `the card shows it: ${JSON.stringify(shown.texts)}`);
    assert.equal(sandbox.opened().length, openedBefore, 'nothing was handed to the opener');
    assert.match(sandbox.log(), /could not open a Discord profile: no program is set up to open discord: addresses/);
  } finally {
    sandbox.setDiscordHandler(true);
  }
});

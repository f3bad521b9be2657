// Every way a sign-in can fail, as a user meets it: one action (a click on
// Connect, a start, Re-authorize, Discord dropping the token or restarting)
// and then the next quarter-minute. Discord must show its approval prompt at
// most once, and only after a person's action; token.json must hold what it
// should, and the windows must say what happened.
//
// The Discord watcher acts every 5 s, so three of its passes (15 s) show any
// retry loop; the cases run side by side, each with its own simulator,
// folders, program and display (so one program's windows never lie over
// another's where the pointer clicks). The approval
// time-out (120 s in the program) is covered by the RPC task's own tests,
// which shorten it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { Sim, members } from './lib/sim.mjs';
import { CERT_DIR, Parlo, Sandbox, shownIds, sleep, startDisplay } from './lib/parlo.mjs';

const WATCH_MS = 15000;
const DECLINED = 'Discord declined the sign-in (you clicked Cancel).';
const SIGNED_OUT = 'Discord no longer accepts the stored sign-in; click Connect to sign in again.';

const running = [];

after(async () => {
  for (const { parlo, sim, sandbox, display } of running) {
    await parlo?.stop();
    await sim?.stop();
    await display?.stop();
    sandbox?.remove();
  }
});

// A simulator with a channel, and the program's folders pointed at it. With
// `away` it is only the token endpoint, its socket elsewhere: Discord itself
// comes later (`discordStarts`).
async function world({ simArgs = [], tokenHost, settings = { launch_at_startup: false }, away = false }) {
  const sandbox = new Sandbox();
  const elsewhere = path.join(sandbox.root, 'elsewhere');
  if (away) fs.mkdirSync(elsewhere, { mode: 0o700 });
  const sim = await Sim.start({
    ipcDir: away ? elsewhere : sandbox.runtime,
    args: ['--https-port', '0', '--cert-dir', CERT_DIR, ...simArgs],
  });
  sandbox.tokenHost = tokenHost ?? `localhost:${sim.ready.https_port}`;
  sandbox.writeConfig('settings.json', settings);
  await sim.command('channel', { channel_id: '740', name: 'Squad', members: members(2), select: true });
  const w = { sandbox, sim, display: await startDisplay() };
  running.push(w);
  return w;
}

// A token the simulator issued, stored as a signed-in user's would be.
async function signedIn(w) {
  const issued = await w.sim.command('issue_token', {});
  w.sandbox.writeConfig('token.json', {
    access_token: issued.access_token,
    refresh_token: issued.refresh_token,
    expires_at: Math.floor(Date.now() / 1000) + 86400,
  });
  return issued.access_token;
}

// Discord starts in the runtime folder. Its approval gives a code of the
// token endpoint's, and it takes the tokens that endpoint issues.
async function discordStarts(w) {
  const { code } = await w.sim.command('issue_code', {});
  w.discord = await Sim.start({ ipcDir: w.sandbox.runtime, args: ['--accept_any_token=true'] });
  running.push({ sim: w.discord });
  await w.discord.command('rule', { match: 'AUTHORIZE', action: 'reply', data: { code } });
  return w.discord;
}

async function start(w) {
  w.parlo = await Parlo.start({ sandbox: w.sandbox, display: w.display.display });
  return w.parlo;
}

// Clicks the overlay's Connect button where the overlay draws it.
async function clickConnect(parlo) {
  await parlo.waitFor(({ overlay }) => overlay.visible && overlay.parts.connect_button, { what: 'the Connect button' });
  await parlo.clickOverlay('connect_button');
}

// The approval prompts Discord showed during the watch after the action.
async function promptsWithin(sim, ms = WATCH_MS) {
  await sleep(ms);
  return sim.events.filter((e) => e.type === 'authorize').length;
}

// The text of the overlay's empty panel.
const overlayText = async (parlo) => (await parlo.overlayView()).panel_text ?? '';
const listed = async (parlo) => shownIds(await parlo.overlayView()).length;

const cases = [
  {
    name: 'approval declined',
    async run() {
      const w = await world({ simArgs: ['--authorize=decline'] });
      const parlo = await start(w);
      await clickConnect(parlo);
      assert.equal(await promptsWithin(w.sim), 1);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      await parlo.waitStatus('error', 1000);
      assert.equal(await overlayText(parlo), DECLINED);
    },
  },
  {
    name: 'sign-in service unreachable',
    async run() {
      const w = await world({ tokenHost: 'localhost:1' });
      const parlo = await start(w);
      await clickConnect(parlo);
      assert.equal(await promptsWithin(w.sim), 1);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      assert.match(await overlayText(parlo), /^Could not reach the sign-in service at localhost:1: .+\.$/);
      await w.sandbox.waitLog(/discord rpc session ended: exchanging the Discord authorization code for a token: could not reach/);
    },
  },
  {
    name: 'wrong client secret',
    async run() {
      const w = await world({
        simArgs: ['--client_secret=right'],
        settings: { launch_at_startup: false, client_id: '555555555555555555', client_secret: 'wrong' },
      });
      const parlo = await start(w);
      await clickConnect(parlo);
      assert.equal(await promptsWithin(w.sim), 1);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      assert.equal(
        await overlayText(parlo),
        'Discord did not accept the Client ID and Client Secret; check both in Settings under Advanced, then click Connect.',
      );
      await w.sandbox.waitLog(/discord rpc session ended: .*401 Unauthorized: invalid_client\./);
    },
  },
  {
    name: 'stored token refused by AUTHENTICATE at start',
    async run() {
      const w = await world({});
      w.sandbox.writeConfig('token.json', {
        access_token: 'unknown-here',
        refresh_token: 'unknown-here-too',
        expires_at: Math.floor(Date.now() / 1000) + 86400,
      });
      const parlo = await start(w);
      assert.equal(await promptsWithin(w.sim), 0, 'nobody asked: no approval prompt');
      await parlo.waitStatus('idle', 1000);
      assert.equal(await overlayText(parlo), SIGNED_OUT);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      const auths = w.sim.events.filter((e) => e.type === 'authenticate');
      assert.deepEqual(auths.map((e) => e.accepted), [false]);
      // Connect is the person's: now Discord asks, once.
      w.sim.clearEvents();
      await clickConnect(parlo);
      await parlo.waitStatus('connected');
      assert.equal(w.sim.events.filter((e) => e.type === 'authorize').length, 1);
    },
  },
  {
    name: 'token revoked mid-session',
    async run() {
      const w = await world({});
      await signedIn(w);
      const parlo = await start(w);
      await parlo.waitStatus('connected');
      await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 3, { what: 'the channel' });
      await w.sim.command('speak', { user_id: members(1)[0].id });
      await parlo.waitFor(({ overlay }) => overlay.rows.some((r) => r.shown && r.speaking), { what: 'a speaker' });
      w.sim.clearEvents();
      await w.sim.command('error_event', { code: 4009, message: 'Invalid token' });
      // Signed out at once: nobody listed, nobody marked speaking.
      await parlo.waitFor(({ overlay }) => overlay.rows.length === 0, { timeoutMs: 2000, what: 'the list emptied' });
      assert.equal(await promptsWithin(w.sim), 0);
      assert.equal(w.sandbox.readConfig('token.json'), null);
      assert.equal(await overlayText(parlo), SIGNED_OUT);
    },
  },
  {
    name: 'Discord restarts and no longer takes the token: the watcher signs out',
    async run() {
      const w = await world({});
      await signedIn(w);
      const parlo = await start(w);
      await parlo.waitStatus('connected');
      await w.sim.command('revoke_tokens', {});
      w.sim.clearEvents();
      await w.sim.command('drop', {});
      await parlo.waitStatus('idle', 15000);
      assert.equal(await promptsWithin(w.sim), 0);
      assert.equal(await overlayText(parlo), SIGNED_OUT);
      assert.equal(w.sandbox.readConfig('token.json'), null);
    },
  },
  {
    name: 'Connect while Discord is away, then Discord starts',
    async run() {
      // The overlay shows without Discord, so its Connect is there to click.
      const w = await world({ away: true, settings: { launch_at_startup: false, only_show_while_discord_running: false } });
      const parlo = await start(w);
      await clickConnect(parlo);
      await parlo.waitStatus('waiting-discord', 5000);
      assert.match(await overlayText(parlo), /^Can't find the Discord desktop app\. /);
      const discord = await discordStarts(w);
      await parlo.waitStatus('connected', 15000);
      await sleep(WATCH_MS);
      const prompts = discord.events.filter((e) => e.type === 'rule_applied' && e.cmd === 'AUTHORIZE').length;
      assert.equal(prompts, 1, 'the Connect asked for: one prompt');
      assert.notEqual(w.sandbox.readConfig('token.json'), null);
    },
  },
  {
    name: 'Re-authorize declined',
    async run() {
      const w = await world({});
      const token = await signedIn(w);
      const parlo = await start(w);
      await parlo.waitStatus('connected');
      await parlo.waitFor(({ overlay }) => shownIds(overlay).length === 3, { what: 'the channel' });
      await w.sim.command('set', { authorize: 'decline' });
      w.sim.clearEvents();
      await parlo.ok('reauthorize_discord');
      assert.equal(await promptsWithin(w.sim), 1);
      assert.equal(w.sandbox.readConfig('token.json')?.access_token, token, 'the stored token is kept');
      await parlo.waitStatus('connected', 1000);
      assert.equal(await listed(parlo), 3);
      await parlo.settingsPage();
      const status = (await parlo.settingsView()).widgets.find((x) => x.role === 'label' && x.object === 'status');
      assert.equal(status?.text, `${DECLINED} Parlo is still signed in as before.`);
    },
  },
];

// Three programs at a time: enough to keep the file short, few enough for a
// small machine.
test('one action, at most one approval prompt, and a message that says what happened', { concurrency: 3 }, async (t) => {
  await Promise.all(cases.map((c) => t.test(c.name, c.run)));
});

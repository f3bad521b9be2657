// The two programs the figures compare: the whole program against the
// Discord simulator, in folders of its own, and the bare Widgets floor.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { Sim, members } from '../../../tests/e2e/lib/sim.mjs';

// The shipped program may have no built-in Discord application: the figures
// bring their own (the simulator takes any Client ID).
const OWN_APPLICATION = { client_id: '100000000000000001', client_secret: 'figures-secret', launch_at_startup: false };
const TOKEN = 'figures-token';

function writeJson(dir, name, value) {
  fs.writeFileSync(path.join(dir, name), JSON.stringify(value, null, 2), { mode: 0o600 });
}

async function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((ok) => child.once('exit', ok));
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  child.kill('SIGTERM');
  await gone;
  clearTimeout(timer);
}

// A channel of `count` members (the user among them) that the simulator has
// the user in, and the program's folders, signed in already. `crew` are the
// others, sorted as the overlay lists them. `viewOptions`: the overlay's
// layout (view-options.json), the usual list when none. `lean`: each member's
// voice state holds only the user's id and name (a very large channel's
// whole list must fit in one frame of at most 16 MiB).
export async function preparedParlo({ count, channel, viewOptions, lean = false }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'parlo-figures-'));
  const runtime = path.join(root, 'run');
  const configHome = path.join(root, 'config');
  const configDir = path.join(configHome, 'com.tamber.parlo');
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.mkdirSync(configDir, { recursive: true, mode: 0o700 });
  const sim = await Sim.start({ ipcDir: runtime });
  await sim.command('issue_token', { access_token: TOKEN });
  const crew = members(count - 1).map((m) => (lean ? { ...m, raw: { user: { id: m.id, username: m.username }, voice_state: {} } } : m));
  await sim.command('channel', { channel_id: channel, name: 'Figures', members: crew, select: true });
  writeJson(configDir, 'token.json', { access_token: TOKEN, refresh_token: `${TOKEN}-refresh`, expires_at: Math.floor(Date.now() / 1000) + 30 * 86400 });
  writeJson(configDir, 'settings.json', OWN_APPLICATION);
  if (viewOptions) writeJson(configDir, 'view-options.json', viewOptions);
  const env = { ...process.env, XDG_CONFIG_HOME: configHome, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: path.join(root, 'data'), TMPDIR: runtime };
  delete env.WAYLAND_DISPLAY;
  return {
    sim, crew, channel,
    // Starts the program on `display`; `spawnedAt` is the wall clock just before.
    start(binary, display) {
      const spawnedAt = Date.now();
      const child = spawn(binary, [], { env: { ...env, DISPLAY: display }, stdio: 'ignore' });
      this.child = child;
      this.spawnedAt = spawnedAt;
      return { child, spawnedAt };
    },
    async stop() {
      if (this.child) await ended(this.child);
      await sim.stop();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// The program started and signed in, subscribed to the channel's speaking.
export async function connectedParlo(binary, display, options) {
  const { channel } = options;
  const run = await preparedParlo(options);
  const { child } = run.start(binary, display);
  await run.sim.waitSubscribed(`SPEAKING_STOP:${channel}`, 180000);
  return run;
}

// The floor with `rows` rows on `display`; `painted` resolves with the wall
// clock of its first paint, `storm(rate, count)` once that many flips are
// made, `flip(row)` with the wall clock of that row's flip.
export function startFloor(binary, display, rows) {
  const spawnedAt = Date.now();
  const child = spawn(binary, [String(rows)], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'ignore'] });
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const [word, value] = line.split(' ');
    const i = waiting.findIndex((w) => w.word === word);
    if (i >= 0) waiting.splice(i, 1)[0].ok(Number(value));
  });
  const next = (word) => new Promise((ok) => waiting.push({ word, ok }));
  const painted = next('painted');
  return {
    child, spawnedAt, painted,
    storm(rate, count) {
      const done = next('done');
      child.stdin.write(`storm ${rate} ${count}\n`);
      return done;
    },
    flip(row) {
      const flipped = next('flipped');
      child.stdin.write(`flip ${row}\n`);
      return flipped;
    },
    stop: () => ended(child),
  };
}

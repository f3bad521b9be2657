// Figures of the whole program against the Discord simulator, beside a bare
// page in the same web engine. Prints them; asserts nothing.
// Usage: node e2e-figures.mjs PARLO_BINARY BARE_PAGE_BINARY
// PARLO_FIGURES_ONLY=speaking prints only the speaking path's figures, in the
// usual list and with the "only speaking" layout on; =large-channel only the
// 10,000 members; =floor the two storms (99 members at 200/s, 10 at 20/s) beside
// the bare page's floor (PARLO_FIGURES_REALISTIC_SECONDS shortens the second).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { Page, sleep } from '../lib/cdp.mjs';
import { Parlo, Sandbox, freePort, startDisplay, storedToken } from '../../tests/e2e/lib/parlo.mjs';
import { Sim, members } from '../../tests/e2e/lib/sim.mjs';

const [parloBinary, bareBinary] = process.argv.slice(2);
const TICKS = 100; // USER_HZ on Linux
const PAGE_SIZE = 4096;
const quick = process.env.PARLO_FIGURES_QUICK === '1'; // shorter runs while working on this script
// The shipped program may have no built-in Discord application: the figures
// bring their own (the simulator takes any Client ID).
const OWN_APPLICATION = { client_id: '100000000000000001', client_secret: 'figures-secret', launch_at_startup: false };

// --- the process tree -----------------------------------------------------------

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

// CPU ticks (user + system) of every process in the tree, and of the ones gone.
function cpuTicks(pid) {
  let sum = 0;
  for (const p of tree(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      sum += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]); // utime stime cutime cstime
    } catch {}
  }
  return sum;
}

async function cpuPercent(pid, ms) {
  const t0 = cpuTicks(pid);
  const w0 = performance.now();
  await sleep(ms);
  return cpuSince(pid, t0, w0);
}
const cpuSince = (pid, t0, w0) => ((cpuTicks(pid) - t0) / TICKS) / ((performance.now() - w0) / 1000) * 100;

function pssMiB(pid) {
  let kb = 0;
  for (const p of tree(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {}
  }
  return kb / 1024;
}

// CPU ticks of the tree split by where they go: the program's own threads
// (the main thread carries Qt, the web channel and the engine's UI side;
// threads named like the program are its runtime), the engine's other
// threads in the program's process, the page (renderer) and the rest (GPU,
// utility). Threads gone since are counted in their process's remainder.
// "main" is the program's main thread, "runtime" its Discord side.
function cpuParts(pid) {
  const parts = { main: 0, runtime: 0, engine: 0, page: 0, gpu: 0, other: 0 };
  const ticksOf = (stat) => {
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  };
  for (const p of tree(pid)) {
    try {
      const total = ticksOf(fs.readFileSync(`/proc/${p}/stat`, 'utf8'));
      if (p !== pid) {
        // Renderers are forked from the engine's zygote and keep its command line.
        const cmd = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
        const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        const page = cmd.includes('--type=renderer') || (cmd.includes('--type=zygote') && ppid !== pid);
        parts[page ? 'page' : cmd.includes('--type=gpu-process') ? 'gpu' : 'other'] += total;
        continue;
      }
      const name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      let named = 0;
      for (const tid of fs.readdirSync(`/proc/${p}/task`)) {
        try {
          const stat = fs.readFileSync(`/proc/${p}/task/${tid}/stat`, 'utf8');
          const ticks = ticksOf(stat);
          const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
          if (Number(tid) === p) parts.main += ticks;
          else if (comm === name) parts.runtime += ticks;
          else continue;
          named += ticks;
        } catch {}
      }
      parts.engine += total - named;
    } catch {}
  }
  return parts;
}

function cpuPartsSince(pid, before, w0) {
  const now = cpuParts(pid);
  const seconds = (performance.now() - w0) / 1000;
  return Object.fromEntries(Object.keys(now).map((k) => [k, ((now[k] - before[k]) / TICKS / seconds) * 100]));
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
const median = (xs) => quantile([...xs].sort((a, b) => a - b), 0.5);

// --- the overlay page's record of speaking rings ----------------------------------

// Every change of a row's `speaking` class, as [user id, 1 on / 0 off, wall-clock ms].
const WATCH = String.raw`(() => {
  const clock = () => performance.timeOrigin + performance.now();
  const offset = Date.now() - clock();
  window.__rings = [];
  const list = document.querySelector('.user-list');
  new MutationObserver((changes) => {
    const t = clock() + offset;
    for (const c of changes) {
      const el = c.target;
      if (!el.classList || !el.classList.contains('user-row')) continue;
      const now = el.classList.contains('speaking');
      const was = (c.oldValue || '').split(' ').includes('speaking');
      if (now !== was) window.__rings.push([el.dataset.userId, now ? 1 : 0, t]);
    }
  }).observe(list, { subtree: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true });
  return true;
})()`;
const takeRings = (page) => page.eval(`window.__rings.splice(0)`);

// `viewOptions`: the overlay's layout (view-options.json), the usual list when none.
async function connectedParlo(display, count, channel, { loadMs = 20000, viewOptions } = {}) {
  const sandbox = new Sandbox();
  const sim = await Sim.start({ ipcDir: sandbox.runtime });
  await sim.command('issue_token', { access_token: 'figures-token' });
  const crew = members(count - 1);
  await sim.command('channel', { channel_id: channel, name: 'Figures', members: crew, select: true });
  sandbox.writeConfig('token.json', storedToken('figures-token'));
  sandbox.writeConfig('settings.json', OWN_APPLICATION);
  if (viewOptions) sandbox.writeConfig('view-options.json', viewOptions);
  const parlo = await Parlo.start({ sandbox, display, binary: parloBinary });
  await parlo.waitStatus('connected', 30000);
  // A long list draws only the rows in sight; each of those tells the list's length.
  await parlo.overlay.waitFor(
    `(() => { const rows = document.querySelectorAll('.user-row');
       return Number(rows[0]?.getAttribute('aria-setsize') ?? rows.length) === ${count}; })()`,
    { timeoutMs: loadMs },
  );
  await sim.waitSubscribed(`SPEAKING_STOP:${channel}`);
  await parlo.overlay.eval(WATCH);
  return {
    sandbox, sim, parlo, crew,
    async stop() {
      await parlo.stop();
      await sim.stop();
      sandbox.remove();
    },
  };
}

// --- the figures ---------------------------------------------------------------------

async function latency(display, viewOptions) {
  const run = await connectedParlo(display, 25, '801', { viewOptions });
  const events = quick ? 100 : 500;
  const sent = [];
  // A rolling dozen speak at once: each member's stop comes long after its
  // start, so every start has its own ring to time.
  const rolling = 12;
  for (let i = 0; i < events + rolling; i++) {
    if (i >= rolling) {
      await run.sim.command('speak', { user_id: run.crew[(i - rolling) % run.crew.length].id, speaking: false });
    }
    if (i < events) {
      const m = run.crew[i % run.crew.length];
      const r = await run.sim.command('speak', { user_id: m.id, speaking: true });
      sent.push([m.id, r.t]);
    }
    await sleep(40);
  }
  await sleep(1000);
  const rings = (await takeRings(run.parlo.overlay)).filter((r) => r[1] === 1);
  const seen = new Map();
  for (const [id, , t] of rings) (seen.get(id) ?? seen.set(id, []).get(id)).push(t);
  const delays = [];
  let missing = 0;
  for (const [id, t] of sent) {
    const t2 = seen.get(id)?.shift();
    if (t2 === undefined) missing++;
    else delays.push(t2 - t);
  }
  await run.stop();
  delays.sort((a, b) => a - b);
  return { events, missing, median: quantile(delays, 0.5), p99: quantile(delays, 0.99), max: delays.at(-1) };
}

// The overlay page as it stands, without its scripts: markup and style
// rules, for the bare page to show the same rows.
const SNAPSHOT = String.raw`(() => {
  const css = [...document.styleSheets].map((s) => { try { return [...s.cssRules].map((r) => r.cssText).join('\n'); } catch { return ''; } }).join('\n');
  const body = document.body.cloneNode(true);
  body.querySelectorAll('script').forEach((e) => e.remove());
  return { css, body: body.innerHTML, html: document.documentElement.className, bodyClass: document.body.className };
})()`;

// A speaking storm over `count` members at `rate` events a second: what
// arrives on the page, how late, and what it costs.
async function sustained(display, viewOptions, { count = 99, rate = 200, seconds = quick ? 5 : 30, channel = '802' } = {}) {
  const run = await connectedParlo(display, count, channel, { viewOptions });
  const userIds = run.crew.map((m) => m.id);
  const snapshot = await run.parlo.overlay.eval(SNAPSHOT);
  run.sim.clearEvents();
  const pid = run.parlo.child.pid;
  const t0 = cpuTicks(pid);
  const p0 = cpuParts(pid);
  const w0 = performance.now();
  const { storm } = await run.sim.command('storm', { rate, count: rate * seconds, user_ids: userIds, channel_id: channel });
  const done = await run.sim.waitEvent((e) => e.type === 'storm_done' && e.storm === storm, (seconds + 30) * 1000);
  const cpu = cpuSince(pid, t0, w0);
  const parts = cpuPartsSince(pid, p0, w0);
  await sleep(1500);
  const pushed = run.sim.events.filter((e) => e.type === 'pushed' && /^SPEAKING_/.test(e.evt) && e.channel_id === channel);
  const rings = await takeRings(run.parlo.overlay);
  const seen = new Map();
  for (const [id, on, t] of rings) (seen.get(id) ?? seen.set(id, []).get(id)).push([on, t]);
  let dropped = 0;
  let late = 0;
  const delays = [];
  pushed.forEach((e, k) => {
    const id = userIds[k % userIds.length];
    const want = e.evt === 'SPEAKING_START' ? 1 : 0;
    const got = seen.get(id)?.shift();
    if (!got || got[0] !== want) {
      dropped++;
      return;
    }
    const d = got[1] - e.t;
    delays.push(d);
    if (d > 100) late++;
  });
  await run.stop();
  delays.sort((a, b) => a - b);
  return { count, rate, seconds, sent: done.sent, pushed: pushed.length, dropped, late, cpu, parts, snapshot,
    p99: quantile(delays, 0.99), max: delays.at(-1) };
}

// The floor under a storm: the bare page in a window like the overlay's,
// showing the overlay's own rows and style, toggling the speaking class of
// one row (and its avatar, which draws the ring) per event at the storm's
// rate and order, watched like the overlay. Nothing else runs in it.
const FLOOR_SCRIPT = String.raw`
window.__storm = (rate, count) => new Promise((done) => {
  const rows = [...document.querySelectorAll('.user-row')];
  const started = performance.now();
  let sent = 0;
  const tick = () => {
    const due = Math.floor(((performance.now() - started) * rate) / 1000) + 1;
    while (sent < due && sent < count) {
      const row = rows[sent % rows.length];
      const on = !row.classList.contains('speaking');
      row.classList.toggle('speaking', on);
      row.querySelector('.avatar-wrap')?.classList.toggle('speaking', on);
      sent++;
    }
    if (sent >= count) clearInterval(timer), done(sent);
  };
  const timer = setInterval(tick, Math.max(1, Math.floor(1000 / rate)));
  tick();
});`;

async function floor(display, storm) {
  const port = await freePort();
  const home = fs.mkdtempSync(`${os.tmpdir()}/parlo-floor-`);
  const file = `${home}/floor.html`;
  const { css, body, html, bodyClass } = storm.snapshot;
  fs.writeFileSync(file, `<!doctype html><html class="${html}"><head><meta charset="utf-8"><title>floor</title><style>${css}</style></head>` +
    `<body class="${bodyClass}">${body}<script>${FLOOR_SCRIPT}</script></body></html>`);
  const { child } = await startBare(display, [file])(port);
  try {
    const page = await Page.open(port, () => true, 60000);
    await page.waitFor(`typeof window.__storm === 'function' && document.querySelectorAll('.user-row').length > 0`, { timeoutMs: 30000 });
    await sleep(3000);
    await page.eval(WATCH);
    const pid = child.pid;
    const t0 = cpuTicks(pid);
    const p0 = cpuParts(pid);
    const w0 = performance.now();
    const sent = await page.eval(`window.__storm(${storm.rate}, ${storm.rate * storm.seconds})`);
    const cpu = cpuSince(pid, t0, w0);
    const parts = cpuPartsSince(pid, p0, w0);
    const rings = (await takeRings(page)).length;
    page.close();
    return { sent, rings, cpu, parts };
  } finally {
    child.kill('SIGTERM');
    await new Promise((ok) => (child.exitCode !== null ? ok() : child.on('exit', ok)));
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// A very large channel under a speaking storm: the memory of the process tree
// while it lasts, and when the last event's ring shows after it.
async function largeChannel(display) {
  const count = 10000;
  const channel = '805';
  const run = await connectedParlo(display, count, channel, { loadMs: 180000 });
  const pid = run.parlo.child.pid;
  await sleep(3000);
  const pssBefore = pssMiB(pid);
  let pssMax = pssBefore;
  const sampler = setInterval(() => (pssMax = Math.max(pssMax, pssMiB(pid))), 250);
  const rate = 200;
  const seconds = 5;
  run.sim.clearEvents();
  const t0 = cpuTicks(pid);
  const w0 = performance.now();
  // Each event makes the next member speak, all over the list; the last one
  // is a member in sight, whose ring is timed.
  const events = rate * seconds;
  const crewIds = new Set(run.crew.map((m) => m.id));
  const inSight = (await run.parlo.overlay.eval(`[...document.querySelectorAll('.user-row')].map((r) => r.dataset.userId)`))
    .filter((id) => crewIds.has(id));
  const users = [...run.crew.map((m) => m.id).filter((id) => !inSight.includes(id)).slice(0, events - 1), inSight[0]];
  const { storm } = await run.sim.command('storm', { rate, count: events, user_ids: users, channel_id: channel });
  const done = await run.sim.waitEvent((e) => e.type === 'storm_done' && e.storm === storm, 60000);
  const pushed = run.sim.events.filter((e) => e.type === 'pushed' && /^SPEAKING_/.test(e.evt) && e.channel_id === channel);
  const lastUser = users[(done.sent - 1) % users.length];
  const lastSent = pushed.at(-1).t;
  const limitMs = 120000;
  let shownAt;
  const give = performance.now() + limitMs;
  while (shownAt === undefined && performance.now() < give) {
    const rings = await takeRings(run.parlo.overlay);
    const ring = rings.find(([id, on]) => id === lastUser && on === 1);
    if (ring) shownAt = ring[2];
    else await sleep(100);
  }
  const cpu = cpuSince(pid, t0, w0);
  await sleep(5000);
  clearInterval(sampler);
  const pssAfter = pssMiB(pid);
  await run.stop();
  return { count, rate, seconds, sent: done.sent, lastMs: shownAt === undefined ? `> ${limitMs}` : shownAt - lastSent,
    pssBefore, pssMax, pssAfter, cpu };
}

// Moves the pointer of `display` to x, y.
function pointerTo(display, x, y) {
  spawnSync('xdotool', ['mousemove', '--sync', String(x), String(y)], { env: { ...process.env, DISPLAY: display } });
}

// The overlay window's centre on the screen.
function overlayCentre(display) {
  const env = { ...process.env, DISPLAY: display };
  const id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Parlo$'], { env, encoding: 'utf8' }).stdout.split('\n')[0];
  const geo = spawnSync('xdotool', ['getwindowgeometry', '--shell', id], { env, encoding: 'utf8' }).stdout;
  const v = Object.fromEntries(geo.split('\n').filter(Boolean).map((l) => l.split('=')));
  return [Number(v.X) + Math.floor(Number(v.WIDTH) / 2), Number(v.Y) + Math.floor(Number(v.HEIGHT) / 2)];
}

async function idle(display) {
  const run = await connectedParlo(display, 25, '803');
  // A player's pointer is in the game, not on the overlay.
  pointerTo(display, 1279, 799);
  run.parlo.overlay.close();
  await sleep(5000);
  const seconds = quick ? 10 : 60;
  const cpu = await cpuPercent(run.parlo.child.pid, seconds * 1000);
  const pss = pssMiB(run.parlo.child.pid);
  const [x, y] = overlayCentre(display);
  pointerTo(display, x, y);
  await sleep(1000);
  const overSeconds = quick ? 5 : 20;
  const cpuOver = await cpuPercent(run.parlo.child.pid, overSeconds * 1000);
  await run.stop();
  return { seconds, cpu, pss, overSeconds, cpuOver };
}

// From the spawn to the page's first paint, by the page's own paint timing.
async function firstPaint(display, start) {
  const port = await freePort();
  // From the program's own spawn: the simulator it talks to is started before.
  const { child, cleanup, spawnedAt: t0 } = await start(port);
  let page;
  try {
    page = await Page.open(port, () => true, 60000);
    const paint = await page.waitFor(
      `(() => { const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-paint');
         return p ? performance.timeOrigin + p.startTime : null; })()`,
      { timeoutMs: 30000, intervalMs: 100, what: 'the first paint' },
    );
    await sleep(8000);
    const pss = pssMiB(child.pid);
    return { paintMs: paint - t0, pss };
  } finally {
    page?.close();
    child.kill('SIGTERM');
    await new Promise((ok) => (child.exitCode !== null ? ok() : child.on('exit', ok)));
    await cleanup?.();
  }
}

// The program's own web engine switches, given to the bare page too, so the
// ratio shows what the program's page and host cost.
const engineSwitches = (() => {
  const header = fs.readFileSync(new URL('../../src/ui/web_profile.hpp', import.meta.url), 'utf8');
  const m = /chromium_switches\s*=\s*((?:"[^"]*"\s*)+);/.exec(header);
  return m ? [...m[1].matchAll(/"([^"]*)"/g)].map((x) => x[1]).join('').trim() : '';
})();

function startBare(display, args = []) {
  return async (port) => {
    const home = fs.mkdtempSync(`${os.tmpdir()}/parlo-bare-`);
    const spawnedAt = Date.now();
    const child = spawn(bareBinary, args, {
      env: { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: home, TMPDIR: home, HOME: home,
        QTWEBENGINE_CHROMIUM_FLAGS: process.getuid() === 0 ? `${engineSwitches} --no-sandbox` : engineSwitches, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
      stdio: 'ignore',
    });
    return { child, spawnedAt, cleanup: () => fs.rmSync(home, { recursive: true, force: true }) };
  };
}

function startParlo(display) {
  return async (port) => {
    const sandbox = new Sandbox();
    const sim = await Sim.start({ ipcDir: sandbox.runtime });
    await sim.command('issue_token', { access_token: 'paint-token' });
    await sim.command('channel', { channel_id: '804', name: 'Paint', members: members(24), select: true });
    sandbox.writeConfig('token.json', storedToken('paint-token'));
    sandbox.writeConfig('settings.json', OWN_APPLICATION);
    const spawnedAt = Date.now();
    const child = spawn(parloBinary, [], {
      env: { ...process.env, DISPLAY: display, XDG_CONFIG_HOME: sandbox.configHome, XDG_RUNTIME_DIR: sandbox.runtime,
        TMPDIR: sandbox.runtime, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
      stdio: 'ignore',
    });
    return { child, spawnedAt, cleanup: async () => { await sim.stop(); sandbox.remove(); } };
  };
}

// --- the report ------------------------------------------------------------------------

const f1 = (x) => (x === undefined || Number.isNaN(x) ? 'n/a' : x.toFixed(1));
const f2 = (x) => (x === undefined || Number.isNaN(x) ? 'n/a' : x.toFixed(2));
const row = (name, ours, base, ratio, target) =>
  console.log(`${name.padEnd(46)} ${String(ours).padStart(10)} ${String(base).padStart(10)} ${String(ratio).padStart(7)}   ${target}`);

// The speaking path's figures; `mode` names the layout they were taken in.
function reportSpeaking(lat, storm, mode = '') {
  row(`speaking latency median, ${lat.events} events, 25 members${mode} (ms)`, f2(lat.median), '', '', '');
  row('speaking latency p99 (ms)', f2(lat.p99), '', '', 'p99 < 10 ms');
  row('speaking latency max (ms)', f2(lat.max), '', '', '');
  row('speaking events without a ring', lat.missing, '', '', '0');
  reportStorm(storm, mode);
}

const pct = (parts) => `main ${f1(parts.main)}, runtime ${f1(parts.runtime)}, engine ${f1(parts.engine)}, page ${f1(parts.page)}, GPU ${f1(parts.gpu)}, other ${f1(parts.other)}`;

// One storm beside its floor (when one was taken).
function reportStorm(storm, mode = '', base) {
  row(`storm ${storm.rate}/s, ${storm.count} members, ${storm.seconds} s${mode}: events sent`, storm.sent, base?.sent ?? '', '', '');
  row('storm: events dropped', storm.dropped, '', '', '0');
  row('storm: events later than 100 ms', storm.late, '', '', '0');
  row('storm: delay p99 / max (ms)', `${f1(storm.p99)}/${f1(storm.max)}`, '', '', '');
  row('storm: CPU of the process tree (% of one core)', f1(storm.cpu), base ? f1(base.cpu) : '', base ? f2(storm.cpu / base.cpu) : '',
    base ? '<= 1.3 x' : '');
  console.log(`  where it goes, Parlo (% of one core): ${pct(storm.parts)}`);
  if (base) console.log(`  where it goes, bare page:              ${pct(base.parts)}`);
}

// Silent rows fade out and a speaker's row comes back: the layout whose
// speaking path does the most.
const ONLY_SPEAKING = { only_speaking: true };
// A usual channel: ten members, a few of them talking.
const REALISTIC = { count: 10, rate: 20, seconds: Number(process.env.PARLO_FIGURES_REALISTIC_SECONDS ?? (quick ? 10 : 60)), channel: '806' };

function reportLargeChannel(big) {
  row(`${big.count} members, storm ${big.rate}/s for ${big.seconds} s: events sent`, big.sent, '', '', '');
  row('  last speaking ring after the last event (ms)', typeof big.lastMs === 'number' ? f1(big.lastMs) : big.lastMs, '', '', '< 1000 ms');
  row('  PSS before / max during / 5 s after (MiB)', `${f1(big.pssBefore)}/${f1(big.pssMax)}/${f1(big.pssAfter)}`, '', '', 'bounded');
  row('  CPU of the process tree (% of one core)', f1(big.cpu), '', '', '');
}

const display = await startDisplay();
try {
  if (process.env.PARLO_FIGURES_ONLY === 'large-channel') {
    const big = await largeChannel(display.display);
    reportLargeChannel(big);
    process.exit(0);
  }
  if (process.env.PARLO_FIGURES_ONLY === 'speaking') {
    // The usual list and the only-speaking layout, one after the other under the same load.
    const storm = await sustained(display.display);
    reportSpeaking(await latency(display.display), storm);
    const quietStorm = await sustained(display.display, ONLY_SPEAKING);
    reportSpeaking(await latency(display.display, ONLY_SPEAKING), quietStorm, ', only speaking');
    process.exit(0);
  }
  if (process.env.PARLO_FIGURES_ONLY === 'floor') {
    // The storms beside the bare page's floor, taken right after each.
    for (const shape of [{}, REALISTIC]) {
      const storm = await sustained(display.display, undefined, shape);
      reportStorm(storm, '', await floor(display.display, storm));
    }
    process.exit(0);
  }
  const starts = quick ? 1 : 3;
  const parloStarts = [];
  const bareStarts = [];
  for (let i = 0; i < starts; i++) {
    bareStarts.push(await firstPaint(display.display, startBare(display.display)));
    parloStarts.push(await firstPaint(display.display, startParlo(display.display)));
  }
  const lat = await latency(display.display);
  const storm = await sustained(display.display);
  const stormFloor = await floor(display.display, storm);
  const usual = await sustained(display.display, undefined, REALISTIC);
  const usualFloor = await floor(display.display, usual);
  const latQuiet = await latency(display.display, ONLY_SPEAKING);
  const stormQuiet = await sustained(display.display, ONLY_SPEAKING);
  const still = await idle(display.display);
  const big = await largeChannel(display.display);

  const paintOurs = median(parloStarts.map((s) => s.paintMs));
  const paintBare = median(bareStarts.map((s) => s.paintMs));
  const pssBare = median(bareStarts.map((s) => s.pss));
  console.log(`figures on ${os.cpus().length} cores (${os.cpus()[0]?.model ?? 'cpu'}), Xvfb, ${new Date().toISOString()}`);
  console.log(`bare page: one 320 x 480 Qt WebEngine view, engine switches "${engineSwitches}"`);
  row('figure', 'Parlo', 'bare page', 'ratio', 'target');
  reportSpeaking(lat, storm);
  console.log('beside the floor: the bare page in a window like the overlay\'s, the same rows and style, one speaking mark per event');
  reportStorm(storm, '', stormFloor);
  reportStorm(usual, '', usualFloor);
  reportSpeaking(latQuiet, stormQuiet, ', only speaking');
  reportLargeChannel(big);
  row(`idle CPU over ${still.seconds} s connected (% of one core)`, f2(still.cpu), '', '', '< 0.5 %');
  row(`idle CPU, pointer resting on the overlay, ${still.overSeconds} s`, f2(still.cpuOver), '', '', '');
  row('PSS of the process tree, idle connected (MiB)', f1(still.pss), f1(pssBare), f2(still.pss / pssBare), '<= 1.15 x');
  row(`PSS 8 s after start (MiB, median of ${starts})`, f1(median(parloStarts.map((s) => s.pss))), f1(pssBare),
    f2(median(parloStarts.map((s) => s.pss)) / pssBare), '');
  row(`start to first paint (ms, median of ${starts})`, f1(paintOurs), f1(paintBare), f2(paintOurs / paintBare), '<= 1.25 x');
} finally {
  await display.stop();
}

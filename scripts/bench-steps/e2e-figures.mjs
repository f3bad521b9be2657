// Figures of the whole program against the Discord simulator on a virtual
// display, beside a bare Qt Widgets window painting the same rows (the
// floor), each beside its goal. Prints them; asserts nothing.
// Usage: node e2e-figures.mjs PARLO_BINARY PROGRAMS_DIR
// PROGRAMS_DIR holds bare-widgets and window-watch (programs/).
// PARLO_FIGURES_ONLY picks one group: start, speaking, storms, idle, large.
// PARLO_FIGURES_QUICK=1 takes shorter runs (while working on this script).
import os from 'node:os';
import path from 'node:path';
import { sleep, startDisplay } from './figures/display.mjs';
import { cpuMeter, loadAverage, pssMiB } from './figures/process-tree.mjs';
import { connectedParlo, preparedParlo, startFloor } from './figures/programs.mjs';
import { RING_PIXELS, WindowWatch, noRing, painted, ringShown, rowsShown } from './figures/window-watch.mjs';

const [parloBinary, programs] = process.argv.slice(2);
const floorBinary = path.join(programs, 'bare-widgets');
const watchBinary = path.join(programs, 'window-watch');
const quick = process.env.PARLO_FIGURES_QUICK === '1';
const only = process.env.PARLO_FIGURES_ONLY;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
const median = (xs) => quantile([...xs].sort((a, b) => a - b), 0.5);

// --- start ------------------------------------------------------------------------

// From the spawn to the window's first picture of its own and to its rows,
// by its pixels; the PSS of the tree a few seconds later.
async function watchStart(display, pid, spawnedAt) {
  const watch = WindowWatch.start(watchBinary, pid, display.env);
  try {
    const first = await watch.waitFor(painted, { timeoutMs: 60000, what: 'a first paint' });
    const rows = await watch.waitFor(rowsShown, { since: first.index, timeoutMs: 60000, what: 'member rows' });
    return { paintMs: first.t - spawnedAt, rowsMs: rows.t - spawnedAt };
  } finally {
    await watch.stop();
  }
}

async function floorStart(display) {
  const floor = startFloor(floorBinary, display.display, 10);
  try {
    const seen = await watchStart(display, floor.child.pid, floor.spawnedAt);
    await sleep(5000);
    return { ...seen, pss: pssMiB(floor.child.pid) };
  } finally {
    await floor.stop();
  }
}

async function parloStart(display) {
  const run = await preparedParlo({ count: 10, channel: '804' });
  try {
    const { child, spawnedAt } = run.start(parloBinary, display.display);
    const seen = await watchStart(display, child.pid, spawnedAt);
    await sleep(5000);
    return { ...seen, pss: pssMiB(child.pid) };
  } finally {
    await run.stop();
  }
}

// --- speaking latency -----------------------------------------------------------------

// Times rings one at a time: `flip(i, on)` turns the i-th ring on or off and
// resolves with the wall clock it was sent at; each ring's time runs to the
// first picture that shows it, then the next waits for it to be gone.
async function timeRings(watch, events, flip, { timeoutMs = 2000, gapMs = 20 } = {}) {
  const delays = [];
  let missing = 0;
  for (let i = 0; i < events; i++) {
    for (const on of [true, false]) {
      const since = watch.lines.length;
      const sent = await flip(i, on);
      try {
        const seen = await watch.waitFor(on ? ringShown : noRing, { since, timeoutMs, what: 'the ring' });
        if (on) delays.push(seen.t - sent);
      } catch {
        if (on) missing++;
      }
      await sleep(gapMs);
    }
  }
  return { delays, missing };
}

function summary({ delays, missing }) {
  const sorted = [...delays].sort((a, b) => a - b);
  return { events: delays.length + missing, missing, median: quantile(sorted, 0.5), p99: quantile(sorted, 0.99), max: sorted.at(-1),
    over5: sorted.filter((d) => d >= 5).length };
}

// A member's speaking as the simulator pushes it: the wall clock of the push.
async function speak(sim, user, speaking) {
  sim.clearEvents();
  await sim.command('speak', { user_id: user, speaking });
  return (await sim.waitEvent((e) => e.type === 'pushed' && /^SPEAKING_/.test(e.evt))).t;
}

// One member at a time starts speaking, in sight: from the simulator's push
// of SPEAKING_START to the first picture with that member's ring, then the
// stop and the ring gone before the next. `viewOptions` names the layout.
async function latency(display, viewOptions) {
  const run = await connectedParlo(parloBinary, display.display, { count: 10, channel: '801', viewOptions });
  const watch = WindowWatch.start(watchBinary, run.child.pid, display.env);
  try {
    await watch.waitFor(painted, { timeoutMs: 60000, what: 'a first paint' });
    await sleep(2000);
    const speakers = run.crew.slice(0, 8); // the rows in sight in the usual list
    const timed = await timeRings(watch, quick ? 100 : 500, (i, on) => speak(run.sim, speakers[i % speakers.length].id, on));
    return { ...summary(timed), grabs: await watch.stop() };
  } finally {
    await watch.stop();
    await run.stop();
  }
}

// The same on the floor: from its flip of a ring to the first picture with
// it, what the X server and the watcher add to every ring's time.
async function floorLatency(display) {
  const floor = startFloor(floorBinary, display.display, 10);
  const watch = WindowWatch.start(watchBinary, floor.child.pid, display.env);
  try {
    await watch.waitFor(painted, { timeoutMs: 60000, what: 'a first paint' });
    await sleep(1000);
    return summary(await timeRings(watch, quick ? 100 : 500, (i) => floor.flip(1 + (i % 8))));
  } finally {
    await watch.stop();
    await floor.stop();
  }
}

// --- storms ------------------------------------------------------------------------

// A speaking storm over `count` members at `rate` events a second: the CPU of
// the program's process tree while it lasts; then the floor with as many
// rows flipping its rings at the same rate, measured the same way.
async function storm(display, { count, rate, seconds, channel }) {
  const run = await connectedParlo(parloBinary, display.display, { count, channel });
  let parlo;
  try {
    await sleep(3000);
    run.sim.clearEvents();
    const meter = cpuMeter(run.child.pid);
    const { storm: id } = await run.sim.command('storm', { rate, count: rate * seconds, user_ids: run.crew.map((m) => m.id), channel_id: channel });
    const done = await run.sim.waitEvent((e) => e.type === 'storm_done' && e.storm === id, (seconds + 30) * 1000);
    parlo = { cpu: meter.percent(), parts: meter.parts(), sent: done.sent };
  } finally {
    await run.stop();
  }
  const floor = startFloor(floorBinary, display.display, count);
  try {
    await floor.painted;
    await sleep(3000);
    const meter = cpuMeter(floor.child.pid);
    const sent = await floor.storm(rate, rate * seconds);
    return { count, rate, seconds, parlo, floor: { cpu: meter.percent(), sent } };
  } finally {
    await floor.stop();
  }
}

// --- idle ------------------------------------------------------------------------------

async function idle(display) {
  const run = await connectedParlo(parloBinary, display.display, { count: 10, channel: '803' });
  try {
    // A player's pointer is in the game, not on the overlay.
    display.pointerTo(1279, 799);
    await sleep(5000);
    const seconds = quick ? 10 : 60;
    const load = loadAverage();
    const meter = cpuMeter(run.child.pid);
    await sleep(seconds * 1000);
    return { seconds, cpu: meter.percent(), pss: pssMiB(run.child.pid), load, loadAfter: loadAverage() };
  } finally {
    await run.stop();
  }
}

// --- a very large channel ----------------------------------------------------------------

// 100,000 members, then 5 joins a second: the PSS of the tree throughout,
// and every 2 s the first member starts speaking, timed to its ring.
async function large(display) {
  const count = 100000;
  const channel = '805';
  const run = await connectedParlo(parloBinary, display.display, { count, channel, lean: true });
  const pid = run.child.pid;
  let pssMax = pssMiB(pid);
  const sampler = setInterval(() => (pssMax = Math.max(pssMax, pssMiB(pid))), 250);
  const watch = WindowWatch.start(watchBinary, pid, display.env);
  try {
    const loadLimitMs = quick ? 60000 : 180000;
    const loaded = await watch.waitFor(rowsShown, { timeoutMs: loadLimitMs, what: 'member rows' }).catch(() => undefined);
    const loadMs = loaded ? loaded.t - run.spawnedAt : `> ${loadLimitMs}`;
    await sleep(3000);
    const pssLoaded = pssMiB(pid);
    const seconds = quick ? 10 : 60;
    const marks = { delays: [], missing: 0 };
    let joined = 0;
    const joins = setInterval(() => {
      joined++;
      const n = String(joined).padStart(6, '0');
      // Named to sort after the members in sight.
      run.sim.command('join', { channel_id: channel, member: { id: String(900000000000000000n + BigInt(joined)), username: `zz${n}`, global_name: `Zz Joiner ${n}` } });
    }, 200);
    const end = performance.now() + seconds * 1000;
    try {
      while (performance.now() < end) {
        await sleep(2000);
        const timed = await timeRings(watch, 1, (_, on) => speak(run.sim, run.crew[0].id, on), { timeoutMs: 10000, gapMs: 0 });
        marks.delays.push(...timed.delays);
        marks.missing += timed.missing;
      }
    } finally {
      clearInterval(joins);
    }
    const { events, missing, median: markMedian, max: markMax } = summary(marks);
    return { count, seconds, joined, loadMs, pssLoaded, pssMax, pssEnd: pssMiB(pid), marks: events - missing, missing, markMax, markMedian };
  } finally {
    clearInterval(sampler);
    await watch.stop();
    await run.stop();
  }
}

// --- the report ------------------------------------------------------------------------

const f1 = (x) => (x === undefined || Number.isNaN(x) ? 'n/a' : x.toFixed(1));
const f2 = (x) => (x === undefined || Number.isNaN(x) ? 'n/a' : x.toFixed(2));
const met = (ok) => (ok === undefined ? '' : ok ? 'met' : 'NOT MET');
function row(name, ours, floor, ratio, goal, ok) {
  console.log(`${name.padEnd(58)} ${String(ours).padStart(11)} ${String(floor).padStart(9)} ${String(ratio).padStart(6)}   ${goal.padEnd(16)} ${met(ok)}`);
}

function methods(grabMs) {
  console.log(`figures on ${os.cpus().length} cores (${os.cpus()[0]?.model ?? 'cpu'}), Xvfb 1280x800x24 with openbox, ${new Date().toISOString()}`);
  console.log(`Parlo: ${parloBinary}, signed in to the Discord simulator over its IPC socket`);
  console.log('floor: bare-widgets, a frameless translucent 320 x 480 Qt Widgets window on top painting the same rows');
  console.log('  (avatar disc with its letter, speaking ring, name pill) with QPainter, flipping rings at the storm\'s rate');
  console.log('CPU: user + system ticks of the process tree (/proc/PID/stat, children included), % of one core');
  console.log('PSS: the sum of /proc/PID/smaps_rollup over the process tree');
  console.log(`start and rings: the window's pixels read back from the X server (window-watch, MIT-SHM, a picture every ${f2(grabMs)} ms);`);
  console.log('  start = the spawn to the first picture with member rows in the avatar column (first paint: any picture of its own);');
  console.log(`  speaking = the simulator's push of SPEAKING_START to the first picture with that ring (${RING_PIXELS} of its ~600 pixels),`);
  console.log('  one speaker at a time;');
  console.log('  on the floor, from its own flip of a ring: what reading the pixels adds');
  console.log('100,000 members: each voice state only the user\'s id and name, so the list fits in one frame (16 MiB at most)');
  row('figure', 'Parlo', 'floor', 'ratio', 'goal', undefined);
}

function reportStarts(starts) {
  const p = (k) => median(starts.parlo.map((s) => s[k]));
  const f = (k) => median(starts.floor.map((s) => s[k]));
  const n = starts.parlo.length;
  row(`start to the painted overlay, rows shown (ms, median of ${n})`, f1(p('rowsMs')), f1(f('rowsMs')), f2(p('rowsMs') / f('rowsMs')), '<= 1.5 x floor',
    p('rowsMs') <= 1.5 * f('rowsMs'));
  row('  start to the first paint (ms)', f1(p('paintMs')), f1(f('paintMs')), f2(p('paintMs') / f('paintMs')), '', undefined);
  row('  PSS 5 s after start (MiB)', f1(p('pss')), f1(f('pss')), f2(p('pss') / f('pss')), '', undefined);
}

// `floor`: the floor's own rings, timed the same way from its flips.
function reportLatency(lat, mode, floor) {
  row(`speaking p99, ${lat.events} starts, 10 members, ${mode} (ms)`, f2(lat.p99), floor ? f2(floor.p99) : '', '', '< 5 ms',
    lat.p99 < 5 && lat.missing === 0);
  row('  median / max (ms)', `${f2(lat.median)}/${f2(lat.max)}`, floor ? `${f2(floor.median)}/${f2(floor.max)}` : '', '', '', undefined);
  row('  starts whose ring took 5 ms or more', lat.over5, floor?.over5 ?? '', '', '', undefined);
  row('  starts whose ring never showed (in 2 s)', lat.missing, floor?.missing ?? '', '', '0', lat.missing === 0);
}

function reportStorm(s) {
  row(`storm ${s.rate} marks/s x ${s.count} members, ${s.seconds} s: CPU (%)`, f1(s.parlo.cpu), f1(s.floor.cpu), f2(s.parlo.cpu / s.floor.cpu),
    '<= 1.5 x floor', s.parlo.cpu <= 1.5 * s.floor.cpu);
  row('  marks sent', s.parlo.sent, s.floor.sent, '', '', undefined);
  const { main, runtime, other } = s.parlo.parts;
  console.log(`  where Parlo's goes (% of one core): main thread ${f1(main)}, Discord runtime ${f1(runtime)}, other threads ${f1(other)}`);
}

function reportIdle(still) {
  row(`PSS of the process tree, idle connected, 10 members (MiB)`, f1(still.pss), '', '', '<= 40 MiB', still.pss <= 40);
  row('  load average at the start / the end of that minute', `${still.load} / ${still.loadAfter}`, '', '', '', undefined);
  row(`idle CPU, connected, ${still.seconds} s (%)`, f2(still.cpu), '', '', '0.0 %', still.cpu < 0.05);
}

function reportLarge(big) {
  row(`${big.count} members + 5 joins/s for ${big.seconds} s: PSS max (MiB)`, f1(big.pssMax), '', '', '<= 400 MiB', big.pssMax <= 400);
  row('  PSS loaded (or when the wait ended) / at the end (MiB)', `${f1(big.pssLoaded)}/${f1(big.pssEnd)}`, '', '', '', undefined);
  row('  spawn to the rows shown (ms)', typeof big.loadMs === 'number' ? f1(big.loadMs) : big.loadMs, '', '', '', undefined);
  row(`  a speaking mark, the slowest of ${big.marks} (ms)`, f1(big.markMax), '', '', '<= 1000 ms',
    big.marks > 0 && big.markMax <= 1000 && big.missing === 0);
  row(`  marks that never showed (in 10 s), of ${big.marks + big.missing}`, big.missing, '', '', '0', big.missing === 0);
  row('  joins sent', big.joined, '', '', '', undefined);
}

const display = await startDisplay();
try {
  const want = (group) => !only || only === group;
  const results = {};
  if (want('start')) {
    results.starts = { parlo: [], floor: [] };
    for (let i = 0; i < (quick ? 1 : 3); i++) {
      results.starts.floor.push(await floorStart(display));
      results.starts.parlo.push(await parloStart(display));
    }
  }
  if (want('speaking')) {
    results.list = await latency(display);
    results.quiet = await latency(display, { only_speaking: true });
    results.floorLatency = await floorLatency(display);
  }
  if (want('storms')) {
    results.storm = await storm(display, { count: 99, rate: 200, seconds: quick ? 5 : 30, channel: '802' });
    results.usual = await storm(display, { count: 10, rate: 20, seconds: quick ? 10 : 60, channel: '806' });
  }
  if (want('idle')) results.idle = await idle(display);
  if (want('large')) results.large = await large(display);

  methods(results.list?.grabs?.ms ?? NaN);
  if (results.storm) reportStorm(results.storm);
  if (results.usual) reportStorm(results.usual);
  if (results.list) reportLatency(results.list, 'the list', results.floorLatency);
  if (results.quiet) reportLatency(results.quiet, 'only speaking');
  if (results.idle) reportIdle(results.idle);
  if (results.large) reportLarge(results.large);
  if (results.starts) reportStarts(results.starts);
} finally {
  await display.stop();
}

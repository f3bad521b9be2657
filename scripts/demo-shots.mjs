// The headless demo's pictures: waits until the overlay shows the demo
// channel live (a member's speaking ring painted), takes its picture from
// the X server, opens the settings window the way a second launch does, and
// takes that one too.
// Usage: node demo-shots.mjs OUT_DIR PARLO_BINARY
// With PARLO_DEMO_WM_CLASS set (the package check), the overlay window must
// also carry that window class, as the desktop entry's StartupWMClass names
// it, and the program's icon.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [outDir, binary] = process.argv.slice(2);
if (!outDir || !binary) {
  console.error('usage: node demo-shots.mjs OUT_DIR PARLO_BINARY');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const windowImage = path.join(here, '..', 'tests', 'e2e', 'lib', 'window_image.py');
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
// The speaking ring's (and the live dot's) green.
const speakingGreen = '#23a55a';

// The shown window named `name`, or none.
function windowNamed(name) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' });
  return found.stdout.split('\n').filter(Boolean)[0];
}

// The window's picture (written to `file` when given) and its colours.
function picture(id, file) {
  const r = spawnSync('python3', [windowImage, id, ...(file ? [file] : [])], { encoding: 'utf8' });
  if (r.status !== 0) return null;
  return JSON.parse(r.stdout);
}

async function waitFor(what, timeoutMs, test) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not come within ${timeoutMs / 1000} s`);
    await sleep(250);
  }
}

let failed = false;
let overlay;
try {
  overlay = await waitFor('the overlay window', 60000, () => windowNamed('Parlo'));
  // Members talk every second or so: a ring is painted once the channel is live.
  await waitFor('the demo channel on the overlay', 40000, () => (picture(overlay)?.colours[speakingGreen] ?? 0) > 150);
} catch (e) {
  console.error(`demo: ${e.message}`);
  failed = true;
}
if (process.env.PARLO_DEMO_WM_CLASS && !failed) {
  const problem = overlayWindowProblem(process.env.PARLO_DEMO_WM_CLASS);
  if (problem) {
    console.error(`demo: ${problem}`);
    failed = true;
  }
}
if (overlay) {
  const file = path.join(outDir, 'demo-overlay.png');
  if (picture(overlay, file)) console.log(`demo: ${file}`);
}

// A second launch hands over to the running program, which opens settings.
spawnSync(binary, [], { stdio: 'ignore', timeout: 20000 });
try {
  const settings = await waitFor('the settings window', 20000, () => windowNamed('Parlo Settings'));
  await sleep(500);
  const file = path.join(outDir, 'demo-settings.png');
  if (!picture(settings, file)) throw new Error('the settings window shows no picture');
  console.log(`demo: ${file}`);
} catch (e) {
  console.error(`demo: ${e.message}`);
  failed = true;
}
process.exit(failed ? 1 : 0);

// Why no shown window of the given class has an icon, or nothing when one has.
function overlayWindowProblem(wmClass) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--class', `^${wmClass}$`], { encoding: 'utf8' });
  const ids = found.stdout.split('\n').filter(Boolean);
  if (ids.length === 0) return `no shown window has the class ${wmClass}`;
  for (const id of ids) {
    const props = spawnSync('xprop', ['-id', id, 'WM_CLASS', '_NET_WM_ICON'], { encoding: 'utf8' }).stdout;
    const classes = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(props);
    if (classes && classes[2] === wmClass && /_NET_WM_ICON\(CARDINAL\) = /.test(props)) return null;
  }
  return `the windows of class ${wmClass} have no icon`;
}

// The headless demo's pictures: waits until the overlay shows the demo
// channel live, takes its picture, opens the settings window the way a second
// launch does, and takes that one too.
// Usage: node demo-shots.mjs DEVTOOLS_PORT OUT_DIR PARLO_BINARY
// With PARLO_DEMO_WM_CLASS set (the package check), the overlay window must
// also carry that window class, as the desktop entry's StartupWMClass names
// it, and the program's icon.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { Page, isOverlayUrl, isSettingsUrl, sleep } from './lib/cdp.mjs';

const [port, outDir, binary] = process.argv.slice(2);
if (!port || !outDir || !binary) {
  console.error('usage: node demo-shots.mjs DEVTOOLS_PORT OUT_DIR PARLO_BINARY');
  process.exit(2);
}

// A game-like backdrop behind the transparent overlay, for the picture only.
const backdrop = `document.documentElement.style.background = '#282c34'`;
let failed = false;

const overlay = await Page.open(Number(port), isOverlayUrl, 60000);
try {
  await overlay.waitFor(
    `document.querySelector('.channel-dot')?.dataset.status === 'connected' && document.querySelectorAll('.user-row').length >= 3`,
    { timeoutMs: 40000, intervalMs: 200, what: 'the demo channel on the overlay' },
  );
  // Members talk every second or so: catch a moment with a speaking ring.
  await overlay.waitFor(`document.querySelector('.user-row.speaking') !== null`, { timeoutMs: 8000 }).catch(() => {});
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
await overlay.eval(backdrop);
console.log(`demo: ${await overlay.screenshot(path.join(outDir, 'demo-overlay.png'))}`);
await overlay.eval(`document.documentElement.style.background = ''`);
overlay.close();

// A second launch hands over to the running program, which opens settings.
const env = { ...process.env };
delete env.QTWEBENGINE_REMOTE_DEBUGGING;
spawnSync(binary, [], { env, stdio: 'ignore', timeout: 20000 });
const settings = await Page.open(Number(port), isSettingsUrl, 20000);
try {
  await settings.waitFor(`document.querySelector('.settings h1') !== null`, { timeoutMs: 10000 });
  await sleep(500);
} catch (e) {
  console.error(`demo: ${e.message}`);
  failed = true;
}
console.log(`demo: ${await settings.screenshot(path.join(outDir, 'demo-settings.png'))}`);
settings.close();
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

// A private virtual display: Xvfb on a number of its own choosing, with
// openbox as the window manager.
import { spawn, spawnSync } from 'node:child_process';

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((ok, bad) => {
    let text = '';
    const timer = setTimeout(() => bad(new Error('Xvfb did not start')), 15000);
    xvfb.stdio[3].on('data', (c) => {
      text += c;
      if (text.includes('\n')) {
        clearTimeout(timer);
        ok(text.trim());
      }
    });
    xvfb.on('exit', () => bad(new Error('Xvfb ended')));
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn('openbox', [], { env, stdio: 'ignore' });
  await sleep(500);
  return {
    display,
    env,
    // Moves the pointer to x, y.
    pointerTo: (x, y) => spawnSync('xdotool', ['mousemove', '--sync', String(x), String(y)], { env }),
    async stop() {
      for (const p of [wm, xvfb]) {
        if (p.exitCode !== null || p.signalCode !== null) continue;
        p.kill('SIGTERM');
        await new Promise((ok) => p.once('exit', ok));
      }
    },
  };
}

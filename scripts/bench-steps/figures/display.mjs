// A private virtual display: Xvfb on a number of its own choosing, with
// openbox as the window manager.
import { spawn, spawnSync } from 'node:child_process';
import { startXvfb } from '../../../tests/e2e/lib/desktop.mjs';

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export async function startDisplay() {
  const { xvfb, display } = await startXvfb();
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

// The window watcher (programs/window_watch.cpp) on a program's window: its
// lines as they come, and waits for one that passes a test.
import { spawn } from 'node:child_process';
import readline from 'node:readline';

// The overlay's rows lie below its toolbar; their avatars, and the rings
// around them, in its left 64 pixels.
export const AVATAR_COLUMN = '0,52,64,428';
// A ring around one avatar shows about 600 green pixels, and counts as shown
// from its first few (a row that comes in grows to its height); a row's
// avatar disc shows about 900 coloured ones.
export const RING_PIXELS = 20;
export const ROWS_PIXELS = 3000;

export class WindowWatch {
  static start(binary, pid, env, area = AVATAR_COLUMN) {
    return new WindowWatch(spawn(binary, [String(pid), area], { env, stdio: ['pipe', 'pipe', 'inherit'] }));
  }

  constructor(child) {
    this.child = child;
    this.lines = [];
    this.window = undefined;
    this.waiters = new Set();
    this.exited = new Promise((ok) => child.on('exit', ok));
    readline.createInterface({ input: child.stdout }).on('line', (text) => {
      const line = JSON.parse(text);
      if (line.event === 'window') this.window = line;
      else if (line.event === 'grabs') this.grabs = line;
      else this.lines.push(line);
      for (const w of [...this.waiters]) w();
    });
  }

  // The first picture line from index `since` on that passes `test`, waiting
  // for it up to `timeoutMs`; rejects when none comes.
  waitFor(test, { since = 0, timeoutMs = 10000, what = 'a picture' } = {}) {
    return new Promise((ok, bad) => {
      let at = since;
      const check = () => {
        for (; at < this.lines.length; at++) {
          if (test(this.lines[at], this.window)) {
            done();
            ok({ ...this.lines[at], index: at });
            return;
          }
        }
      };
      const timer = setTimeout(() => {
        done();
        bad(new Error(`the window did not show ${what} within ${timeoutMs} ms`));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(check);
      };
      this.waiters.add(check);
      check();
    });
  }

  // Stops it; resolves with how many pictures it took and the mean time
  // between two (ms).
  async stop() {
    this.child.stdin.end();
    await this.exited;
    return this.grabs;
  }
}

// The window shows a picture of its own: something, and not the blank
// background it is mapped with.
export const painted = (line, window) => line.ink > 0 && window && line.ink < window.w * window.h;
// It shows rows of members.
export const rowsShown = (line, window) => painted(line, window) && line.rows >= ROWS_PIXELS;
export const ringShown = (line) => line.ring >= RING_PIXELS;
export const noRing = (line) => line.ring < RING_PIXELS;

// The Discord simulator as a child process, driven over its control channel
// (one JSON line each way) and watched through the events it reports.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const SIM_MAIN = path.join(ROOT, 'tools/discord-sim/dist/main.js');

export class Sim {
  // `ipcDir`: the folder of the socket (the runtime folder Parlo searches).
  static async start({ ipcDir, args = [] }) {
    const sim = new Sim(spawn(process.execPath, [SIM_MAIN, '--ipc-dir', ipcDir, '--no-ws', ...args], {
      stdio: ['pipe', 'pipe', 'pipe'],
    }));
    sim.ready = await sim.waitEvent((e) => e.type === 'ready' || e.type === 'fatal', 15000);
    if (sim.ready.type !== 'ready') throw new Error(`the simulator did not start: ${sim.ready.error}`);
    return sim;
  }

  constructor(child) {
    this.child = child;
    this.events = [];
    this.waiters = [];
    this.replies = new Map();
    this.nextId = 0;
    this.stderr = '';
    this.exited = new Promise((ok) => child.on('exit', ok));
    child.stderr.on('data', (c) => (this.stderr += c));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      let e;
      try {
        e = JSON.parse(line);
      } catch {
        return;
      }
      if (e.type === 'reply' && this.replies.has(e.id)) {
        const w = this.replies.get(e.id);
        this.replies.delete(e.id);
        return e.ok ? w.ok(e) : w.bad(new Error(`simulator ${e.cmd}: ${e.error}`));
      }
      this.events.push(e);
      for (const w of [...this.waiters]) w.check();
    });
  }

  // Runs one control command and resolves with its reply.
  command(cmd, fields = {}) {
    const id = ++this.nextId;
    return new Promise((ok, bad) => {
      this.replies.set(id, { ok, bad });
      this.child.stdin.write(JSON.stringify({ cmd, id, ...fields }) + '\n');
    });
  }

  // Takes the oldest reported event that passes `match` (removing it), waiting
  // for one up to `timeoutMs`.
  waitEvent(match, timeoutMs = 10000) {
    return new Promise((ok, bad) => {
      const waiter = {
        check: () => {
          const i = this.events.findIndex(match);
          if (i < 0) return false;
          const [e] = this.events.splice(i, 1);
          clearTimeout(timer);
          this.waiters.splice(this.waiters.indexOf(waiter), 1);
          ok(e);
          return true;
        },
      };
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        bad(new Error(`no simulator event matched within ${timeoutMs} ms (${match})`));
      }, timeoutMs);
      this.waiters.push(waiter);
      waiter.check();
    });
  }

  // The client's command `cmd` as the simulator received it.
  async waitCommand(cmd, timeoutMs = 10000) {
    const e = await this.waitEvent((e) => e.type === 'recv' && e.payload?.cmd === cmd, timeoutMs);
    return e.payload;
  }

  waitSubscribed(key, timeoutMs = 15000) {
    return this.waitEvent((e) => e.type === 'subscriptions' && e.subscriptions.includes(key), timeoutMs);
  }

  // Forgets what was reported so far.
  clearEvents() {
    this.events.length = 0;
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    this.child.kill('SIGTERM');
    await this.exited;
    clearTimeout(timer);
  }
}

// `count` members with distinct names; the first ones get the given extras.
export function members(count, { prefix = 'member', firstId = 300000000000000001n } = {}) {
  const list = [];
  for (let i = 0; i < count; i++) {
    const n = String(i + 1).padStart(2, '0');
    list.push({
      id: String(firstId + BigInt(i)),
      username: `${prefix}${n}`,
      global_name: `Member ${n}`,
      avatar: null,
    });
  }
  return list;
}

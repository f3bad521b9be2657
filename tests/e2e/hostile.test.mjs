// The real program against a tampered configuration folder (links, hard
// links, named pipes, folders, a 1 GB file, other users' files in place of
// every file it keeps, a folder every user may write to) and a Discord peer
// that floods the log with forged lines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { Sim } from './lib/sim.mjs';
import { Parlo, Sandbox, sleep, startDisplay, storedToken } from './lib/parlo.mjs';

const FILES = ['settings.json', 'token.json', 'join-history.json', 'overlay-window.json', 'view-options.json', 'parlo.log'];
const NOBODY = 65534;
const canChown = process.getuid?.() === 0;

// Each case puts one kind of entry in place of every file the program keeps.
const CASES = [
  ['links to files of the user that are none of the program', (entry, outside, name) => {
    fs.writeFileSync(path.join(outside, `${name}.txt`), 'my notes\n', { mode: 0o644 });
    fs.symlinkSync(path.join(outside, `${name}.txt`), entry);
  }],
  ['links to another user\'s files', (entry, outside, name) => {
    fs.writeFileSync(path.join(outside, name), '{}', { mode: 0o644 });
    fs.chownSync(path.join(outside, name), NOBODY, NOBODY);
    fs.symlinkSync(path.join(outside, name), entry);
  }, canChown],
  ['links that lead nowhere', (entry, outside, name) => fs.symlinkSync(path.join(outside, `missing-${name}`), entry)],
  ['named pipes', (entry) => execFileSync('mkfifo', ['-m', '600', entry])],
  ['folders', (entry) => fs.mkdirSync(entry)],
  ['1 GB files', (entry) => {
    fs.writeFileSync(entry, '{}', { mode: 0o600 });
    fs.truncateSync(entry, 2 ** 30); // sparse
  }],
  ['another user\'s files', (entry) => {
    fs.writeFileSync(entry, '{}', { mode: 0o644 });
    fs.chownSync(entry, NOBODY, NOBODY);
  }, canChown],
  ['hard links to files of the user outside the folder', (entry, outside, name) => {
    fs.writeFileSync(path.join(outside, `${name}.txt`), 'my notes\n', { mode: 0o644 });
    fs.linkSync(path.join(outside, `${name}.txt`), entry);
  }],
];

// Every entry under `dir`, links not followed: kind, owner, mode, size, time,
// link target and a digest of the first bytes of regular files.
function snapshot(dir) {
  const out = {};
  for (const name of fs.readdirSync(dir, { recursive: true })) {
    const file = path.join(dir, name);
    const st = fs.lstatSync(file, { bigint: true });
    let digest = null;
    if (st.isFile()) {
      const fd = fs.openSync(file, 'r');
      const head = Buffer.alloc(4096);
      const n = fs.readSync(fd, head, 0, head.length, 0);
      fs.closeSync(fd);
      digest = crypto.createHash('sha256').update(head.subarray(0, n)).digest('hex');
    }
    out[name] = {
      kind: st.isSymbolicLink() ? 'link' : st.isFIFO() ? 'fifo' : st.isDirectory() ? 'dir' : st.isFile() ? 'file' : 'other',
      uid: Number(st.uid), mode: Number(st.mode & 0o7777n), size: String(st.size), mtimeNs: String(st.mtimeNs),
      target: st.isSymbolicLink() ? fs.readlinkSync(file) : null, digest,
    };
  }
  return out;
}

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

for (const [name, make, possible = true] of CASES) {
  test(`start-up with ${name} in place of every file`, { skip: !possible && 'files cannot be given to another user here' }, async () => {
    const sandbox = new Sandbox();
    const outside = path.join(sandbox.root, 'outside');
    fs.mkdirSync(outside);
    for (const file of FILES) make(path.join(sandbox.configDir, file), outside, file);
    const before = snapshot(outside);
    const started = Date.now();
    const parlo = await Parlo.start({ sandbox, display: display.display });
    try {
      assert.ok(Date.now() - started < 15000, `the overlay window took ${Date.now() - started} ms`);
      // A settings save runs at start: it too is over by now.
      await parlo.ok('get_settings');
    } finally {
      await parlo.stop();
    }
    assert.deepEqual(snapshot(outside), before, 'nothing outside the configuration folder changed');
    sandbox.remove();
  });
}

test('start-up with a configuration folder every user may write to', async () => {
  const sandbox = new Sandbox();
  sandbox.writeConfig('settings.json', { pinned: true });
  fs.chmodSync(sandbox.configDir, 0o1777);
  const before = snapshot(sandbox.configDir);
  const parlo = await Parlo.start({ sandbox, display: display.display });
  let pinned;
  try {
    assert.equal((await parlo.ok('get_settings')).pinned, false, 'the settings there are not read');
    pinned = await parlo.call('set_pinned', { value: true });
  } finally {
    await parlo.stop();
  }
  assert.equal(pinned.ok, false);
  assert.match(pinned.value, /other users may write to the folder /);
  assert.deepEqual(snapshot(sandbox.configDir), before, 'nothing in the folder was written, created or changed');
  sandbox.remove();
});

// A peer that floods ERROR events carrying forged log lines and replies to
// nonces never sent: the log keeps at most ten lines a second of each kind
// plus a note with the count, every line one line of its own.
test('a flooding peer leaves a few kilobytes of log and no forged line', async () => {
  const sandbox = new Sandbox();
  const sim = await Sim.start({ ipcDir: sandbox.runtime });
  let parlo;
  try {
    await sim.command('issue_token', { access_token: 'flood-token' });
    sandbox.writeConfig('token.json', storedToken('flood-token'));
    sandbox.writeConfig('settings.json', { launch_at_startup: false });
    parlo = await Parlo.start({ sandbox, display: display.display });
    await parlo.waitStatus('connected');
    const before = sandbox.log().length;

    const forged = 'boom\n2026-01-01T00:00:00.000Z WARN  \u001b[31mforged\u001b[0m ';
    await sim.command('stream', { evt: 'ERROR', count: 20000, message: forged + 'x'.repeat(1000) });
    await sim.command('stream', { evt: 'GET_GUILD', count: 20000, nonce: 'never-sent' });
    await sleep(1500);
    await sim.command('error_event', { code: 4000, message: 'after the flood' });
    await sandbox.waitLog(/after the flood/);

    const grown = sandbox.log().length - before;
    assert.ok(grown < 64 * 1024, `the log grew by ${grown} bytes`);
    const lines = sandbox.log().split('\n').filter(Boolean);
    for (const line of lines) assert.match(line, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (ERROR|WARN |INFO ) /, line.slice(0, 80));
    assert.ok(!sandbox.log().includes('\u001b'), 'no terminal escape');
    assert.ok(lines.some((l) => l.includes('INFO  left out ')), 'the count of the lines left out');
    assert.equal((await parlo.overlayView()).status, 'connected', "the overlay's dot still says connected");
  } finally {
    await parlo?.stop();
    await sim.stop();
    sandbox.remove();
  }
});

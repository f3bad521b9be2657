// What a process and its children cost, read from /proc: CPU ticks and PSS.
import fs from 'node:fs';

const TICKS = 100; // USER_HZ on Linux

const fieldsOf = (stat) => stat.slice(stat.lastIndexOf(')') + 2).split(' ');

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (Number(fieldsOf(fs.readFileSync(`/proc/${entry}/stat`, 'utf8'))[1]) === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

// The process and every process below it.
export function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

// CPU ticks (user + system) of the tree, with its children that ended.
export function cpuTicks(pid) {
  let sum = 0;
  for (const p of tree(pid)) {
    try {
      const f = fieldsOf(fs.readFileSync(`/proc/${p}/stat`, 'utf8'));
      sum += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]); // utime stime cutime cstime
    } catch {}
  }
  return sum;
}

// A CPU meter started now: `percent()` is the tree's use since, in % of one core.
export function cpuMeter(pid) {
  const t0 = cpuTicks(pid);
  const w0 = performance.now();
  return { percent: () => ((cpuTicks(pid) - t0) / TICKS / ((performance.now() - w0) / 1000)) * 100 };
}

export function pssMiB(pid) {
  let kb = 0;
  for (const p of tree(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {}
  }
  return kb / 1024;
}

// The machine's load averages, to tell a quiet machine from a busy one.
export const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

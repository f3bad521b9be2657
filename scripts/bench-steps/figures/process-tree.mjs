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

// Ticks of the process itself split by thread: its main thread, its other
// threads named like the program (the Discord side's runtime) and the rest
// (Qt's and the libraries' own threads); threads gone since are left out.
function threadTicks(pid) {
  const parts = { main: 0, runtime: 0, other: 0 };
  try {
    const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const f = fieldsOf(stat);
        const ticks = Number(f[11]) + Number(f[12]);
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        parts[Number(tid) === pid ? 'main' : comm === name ? 'runtime' : 'other'] += ticks;
      } catch {}
    }
  } catch {}
  return parts;
}

// A CPU meter started now: `percent()` is the tree's use since, in % of one
// core; `parts()` the process's own threads' share of it.
export function cpuMeter(pid) {
  const t0 = cpuTicks(pid);
  const p0 = threadTicks(pid);
  const w0 = performance.now();
  const per = (ticks) => (ticks / TICKS / ((performance.now() - w0) / 1000)) * 100;
  return {
    percent: () => per(cpuTicks(pid) - t0),
    parts: () => Object.fromEntries(Object.entries(threadTicks(pid)).map(([k, v]) => [k, per(v - p0[k])])),
  };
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

// A private virtual desktop: Xvfb on a display number of its own choosing,
// a window manager (openbox unless asked for xfwm4) and, when asked, trayer as the tray host;
// with what a user's hands and eyes do on it (xdotool for the pointer and the
// keyboard, xwininfo for the windows, xev for a plain window below others).
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import { promisify } from 'node:util';
import { sleep } from './inspection.mjs';

export { sleep };

const run = promisify(execFile);
const alive = (p) => p.exitCode === null && p.signalCode === null;

// The window managers a desktop can run, as command lines: xfwm4 reads its
// settings over a session bus of its own, and runs without its compositor,
// so the screen's pixels are the windows' own.
export const WINDOW_MANAGERS = {
  openbox: ['openbox'],
  xfwm4: ['dbus-run-session', '--', 'xfwm4', '--compositor=off'],
};

// An X server on a display number of its own choosing: the process and
// its display name.
export async function startXvfb(size = '1280x800') {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'], {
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
  return { xvfb, display: `:${number}` };
}

// `size`: the whole screen's, which monitors (setMonitor) may divide.
export async function startDisplay({ tray = false, size = '1280x800', windowManager = 'openbox' } = {}) {
  const { xvfb, display } = await startXvfb(size);
  const desktop = new Desktop(display, [xvfb]);
  const [command, ...args] = WINDOW_MANAGERS[windowManager];
  desktop.start(command, args, { group: true });
  // Managing: the window manager has announced what it supports.
  await waitUntil(async () => (await desktop.run('xprop', '-root', '_NET_SUPPORTED').catch(() => '')).includes('_NET_ACTIVE_WINDOW'));
  await sleep(300);
  if (tray) {
    desktop.start('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '100',
      '--height', '24', '--transparent', 'false']);
    await sleep(500);
  }
  return desktop;
}

const MAXIMIZE_REQUEST = String.raw`
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
atom = lambda name: x.XInternAtom(d, name, 0)
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1], 0)
e.xclient.message_type = atom(b'_NET_WM_STATE')
e.xclient.format = 32
e.xclient.l[0] = 1
e.xclient.l[1] = atom(b'_NET_WM_STATE_MAXIMIZED_VERT')
e.xclient.l[2] = atom(b'_NET_WM_STATE_MAXIMIZED_HORZ')
e.xclient.l[3] = 1
x.XSendEvent(d, x.XDefaultRootWindow(d), 0, (1 << 19) | (1 << 20), ctypes.byref(e))
x.XFlush(d)
`;

// One line of `xwininfo -root -tree` for a window of the program:
//   0x1a00003 "Parlo Settings": ("parlo" "Parlo")  800x600+0+0  +240+100
const PROGRAM_WINDOW = /^\s*(0x[0-9a-f]+) "(Parlo(?: Settings)?)": \("parlo" "Parlo"\)\s+(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)/;

export class Desktop {
  constructor(display, processes) {
    this.display = display;
    this.env = { ...process.env, DISPLAY: display };
    delete this.env.WAYLAND_DISPLAY;
    this.processes = processes; // stopped last to first
  }

  // Starts a program on this display; it is ended with the display.
  // `group`: with the processes it starts (ended as one process group).
  start(command, args, { stdout = 'ignore', group = false } = {}) {
    const p = spawn(command, args, { env: this.env, stdio: ['ignore', stdout, 'ignore'], detached: group });
    p.group = group;
    p.on('error', (e) => console.error(`${command}: ${e.message}`));
    this.processes.push(p);
    return p;
  }

  async run(command, ...args) {
    const { stdout } = await run(command, args.map(String), { env: this.env, timeout: 20000 });
    return stdout;
  }

  xdotool(...args) {
    return this.run('xdotool', ...args);
  }

  // Every top-level window of the program: { id, name, width, height, x, y }.
  async programWindows() {
    const out = [];
    // A window destroyed while the tree is walked fails the walk: walk again.
    const tree = await this.run('xwininfo', '-root', '-tree').catch(() => this.run('xwininfo', '-root', '-tree'));
    for (const line of tree.split('\n')) {
      const m = PROGRAM_WINDOW.exec(line);
      if (m) out.push({ id: m[1], name: m[2], width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
    }
    return out;
  }

  // The window manager's frame around a window (its parent), as a number.
  async frameOf(id) {
    const m = /Parent window id: (0x[0-9a-f]+)/.exec(await this.run('xwininfo', '-id', id, '-children'));
    return m ? Number(m[1]) : 0;
  }

  // Ids of the program's mapped windows, menus and tooltips included.
  async visibleProgramWindows() {
    const out = await this.run('xdotool', 'search', '--onlyvisible', '--classname', '^parlo$').catch(() => '');
    return out.split('\n').filter(Boolean);
  }

  // Presses the left button at (x, y), moves the pointer by (dx, dy) in small
  // steps as a hand would, and releases it. `holdMs`: how long the button is
  // held before moving (a page's drag handle starts the move only once the
  // page has told the program).
  async drag(x, y, dx, dy, { holdMs = 300 } = {}) {
    await this.xdotool('mousemove', x, y, 'mousedown', 1);
    await sleep(holdMs);
    for (let i = 1; i <= 10; i += 1) {
      await sleep(40);
      await this.xdotool('mousemove', Math.round(x + (dx * i) / 10), Math.round(y + (dy * i) / 10));
    }
    await sleep(400);
    await this.xdotool('mouseup', 1);
  }

  // Asks the window manager to maximize a window, as a taskbar or pager does
  // (a _NET_WM_STATE client message to the root window).
  requestMaximize(id) {
    return this.run('python3', '-c', MAXIMIZE_REQUEST, id);
  }

  // What a window shows right now, read back from the X server:
  // { width, height, distinct, colours: { '#rrggbb': pixels } } (the 64 most
  // common colours). With `file` the picture is also written there as PNG.
  windowImage(id, file) {
    return windowImage(this.env, id, file);
  }

  async viewable(id) {
    return (await this.run('xwininfo', '-id', id)).includes('IsViewable');
  }

  // { x, y, width, height } of a window on the screen.
  async geometry(id) {
    const info = await this.run('xwininfo', '-id', id);
    const get = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]);
    return { x: get('Absolute upper-left X'), y: get('Absolute upper-left Y'), width: get('Width'), height: get('Height') };
  }

  // A plain window at `geometry` (as xev's -geometry) that counts the mouse
  // button presses it receives.
  async buttonWindow(geometry, file) {
    const name = 'below';
    const out = fs.openSync(file, 'w');
    this.start('xev', ['-geometry', geometry, '-event', 'button', '-name', name], { stdout: out });
    fs.closeSync(out);
    await waitUntil(async () => (await this.run('xdotool', 'search', '--name', name).catch(() => '')).trim());
    await sleep(500); // mapped is not yet drawn and given input
    return { presses: () => fs.readFileSync(file, 'utf8').split('ButtonPress').length - 1 };
  }

  // Declares a monitor (RandR) over part of the screen, as plugging one in
  // does: `geometry` as 'WxH+X+Y', `output` the output it shows ('screen',
  // Xvfb's only one, or 'none'). The screen keeps its size.
  setMonitor(name, geometry, output = 'none') {
    const [, w, h, x, y] = /^(\d+)x(\d+)\+(\d+)\+(\d+)$/.exec(geometry);
    // Sizes in millimetres at 96 dots per inch.
    const mm = (px) => Math.round((px * 25.4) / 96);
    return this.run('xrandr', '--setmonitor', name, `${w}/${mm(w)}x${h}/${mm(h)}+${x}+${y}`, output);
  }

  // Takes a monitor away, as unplugging it does.
  removeMonitor(name) {
    return this.run('xrandr', '--delmonitor', name);
  }

  async stop() {
    for (const p of [...this.processes].reverse()) {
      if (!alive(p)) continue;
      const end = (signal) => (p.group ? process.kill(-p.pid, signal) : p.kill(signal));
      end('SIGTERM');
      const timer = setTimeout(() => end('SIGKILL'), 5000);
      await new Promise((ok) => p.on('exit', ok));
      clearTimeout(timer);
    }
  }
}

// What a window shows right now on the display of `env` (see Desktop.windowImage);
// with `region` ({ x, y, width, height } in the window) only what lies there.
export async function windowImage(env, id, file, region) {
  const args = [new URL('./window_image.py', import.meta.url).pathname, id];
  if (file) args.push(file);
  if (region) args.push(`--region=${[region.x, region.y, region.width, region.height].map(Math.round).join(',')}`);
  const { stdout } = await run('python3', args, { env, timeout: 20000 });
  return JSON.parse(stdout);
}

// Polls `predicate` (may be async) until it gives a truthy value, which it
// returns; gives the last (falsy) value when the time is up.
export async function waitUntil(predicate, { timeoutMs = 15000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value || Date.now() >= deadline) return value;
    await sleep(intervalMs);
  }
}

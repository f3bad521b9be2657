"""End-to-end test of the desktop program on a virtual X display.

Starts the real binary under Xvfb with openbox (window manager) and trayer
(tray host), a private configuration folder and a private runtime folder (so
no Discord client is ever seen), drives it through its page bridge over the
DevTools protocol and through real pointer input (xdotool), and checks what
the user would see: commands answer, the overlay hides on close and comes
back from the tray, click-through lets a real click reach the window below,
the click chord turns it off, a second launch opens the settings window, and
Quit ends the program with exit code 0 without writing anything.

Usage: run_e2e.py PATH/TO/parlo
"""
import hashlib
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host as host_mod  # noqa: E402

CHECKS = []


def check(name, condition, detail=""):
    CHECKS.append((name, bool(condition)))
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f"  ({detail})"), flush=True)


def wait_until(predicate, timeout=15.0, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Desktop:
    """Xvfb + openbox + trayer on a display of Xvfb's own choosing."""

    def __init__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(r, 64) if ready else b""
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        self.tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                      "--width", "100", "--height", "24", "--transparent", "false"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20).stdout

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=20)

    def windows(self):
        """(id, name, class, width, height, x, y) of every window of the program."""
        out = []
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "Parlo(?: Settings)?": \("parlo" "Parlo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
            if m:
                name = re.search(r'"(Parlo(?: Settings)?)"', line).group(1)
                out.append((m.group(1), name, int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))))
        return out

    def viewable(self, wid):
        return "IsViewable" in self.run("xwininfo", "-id", wid)

    def geometry(self, wid):
        info = self.run("xwininfo", "-id", wid)
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))  # noqa: E731
        return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")

    def stop(self):
        for p in (self.tray, self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def snapshot(folder):
    """Name -> (size, mtime, digest) of every file under the folder."""
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            with open(path, "rb") as fh:
                data = fh.read()
            out[os.path.relpath(path, folder)] = (len(data), os.stat(path).st_mtime_ns, hashlib.sha256(data).hexdigest())
    return out


def main():
    binary = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="parlo-shell-e2e-")
    config_home = os.path.join(scratch, "config")
    runtime = os.path.join(scratch, "run")
    os.makedirs(runtime, mode=0o700)
    desk = Desktop()
    port = free_port()
    env = dict(desk.env, XDG_CONFIG_HOME=config_home, XDG_RUNTIME_DIR=runtime,
               TMPDIR=runtime, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
    log_out = open(os.path.join(scratch, "parlo.out"), "wb")
    parlo = subprocess.Popen([binary], env=env, stdout=log_out, stderr=subprocess.STDOUT)
    xev = None
    try:
        h = host_mod.Host(port, timeout=60)
        config_dir = os.path.join(config_home, "com.tamber.parlo")

        # --- first start -----------------------------------------------------
        settings_file = os.path.join(config_dir, "settings.json")
        check("settings.json written at start", wait_until(lambda: os.path.exists(settings_file)))
        overlay = wait_until(lambda: next((w for w in desk.windows() if w[1] == "Parlo" and w[2] >= 180), None))
        check("overlay window exists", overlay is not None, desk.windows())
        wid = overlay[0]
        check("overlay starts hidden without Discord", not desk.viewable(wid))
        tray_icon = wait_until(lambda: next((w for w in desk.windows() if w[2] <= 64 and w[3] <= 64 and w[2] > 1), None))
        check("tray icon shown in the tray host", tray_icon is not None, desk.windows())
        autostart = os.path.join(config_home, "autostart", "com.tamber.parlo.desktop")
        check("start-at-login entry written", os.path.exists(autostart) and "--autostart" in open(autostart).read())

        # --- commands round-trip -------------------------------------------------
        ok, value = h.call("set_opacity", value=300)
        check("set_opacity 300 refused", not ok and "set_opacity" in value, value)
        ok, value = h.call("set_opacity", value=5)
        check("set_opacity 5 stores 20", ok and value["opacity"] == 20, value)
        ok, value = h.call("set_alignment", value="center")
        check("set_alignment center refused", (ok, value) == (False, "alignment must be left or right"), value)
        ok, value = h.call("no_such_command")
        check("unknown command refused", not ok and value, value)
        ok, value = h.call("connect_discord")
        check("connect_discord answers", ok or value in ("RPC task is not running", "channel closed"), value)
        check("settings file follows", json.load(open(settings_file))["opacity"] == 20)
        # Let the connection attempt settle first: its status change applies the
        # window rule with the settings it read, which may be the old ones.
        wait_until(lambda: h.call("get_overlay_state")[1].get("status") in ("waiting-discord", "error"))
        h.take_events()
        h.ok("set_only_show_while_discord_running", value=False)
        check("overlay shown when it need not wait for Discord", wait_until(lambda: desk.viewable(wid)))

        # --- close hides, the tray brings it back ----------------------------
        desk.xdotool("windowactivate", "--sync", wid)
        desk.xdotool("key", "--clearmodifiers", "alt+F4")
        check("closing the overlay hides it", wait_until(lambda: not desk.viewable(wid)))
        _, _, tw, th, tx, ty = tray_icon
        desk.xdotool("mousemove", tx + tw // 2, ty + th // 2, "click", "1")
        check("a left click on the tray icon shows it again", wait_until(lambda: desk.viewable(wid)))
        check("the page survived hiding", h.ok("get_settings")["opacity"] == 20)

        # --- placement -------------------------------------------------------------
        desk.xdotool("windowmove", "--sync", wid, 100, 100)
        placement_file = os.path.join(config_dir, "overlay-window.json")

        def saved_placement():
            try:
                return json.load(open(placement_file))
            except (OSError, ValueError):
                return None
        saved = wait_until(lambda: (p := saved_placement()) and p["x"] == 100 and p["y"] == 100 and p, 5)
        check("a moved overlay's placement is saved", saved and saved["width"] == 320 and saved["height"] == 480,
              saved_placement())

        # --- click-through and the chord --------------------------------------
        xev_out = os.path.join(scratch, "xev.out")
        xev = subprocess.Popen(["xev", "-geometry", "700x700+0+0", "-event", "button", "-name", "below"],
                               env=desk.env, stdout=open(xev_out, "wb"), stderr=subprocess.DEVNULL)
        wait_until(lambda: "below" in desk.run("xdotool", "search", "--name", "below") or
                   desk.run("xdotool", "search", "--name", "below").strip())
        time.sleep(0.5)
        ox, oy, ow, oh = desk.geometry(wid)
        px, py = ox + ow // 2, oy + oh - 60

        def presses_below():
            return open(xev_out, errors="replace").read().count("ButtonPress")

        start_presses = presses_below()
        desk.xdotool("mousemove", px, py, "click", "1")
        time.sleep(0.5)
        check("without click-through the overlay takes the click", presses_below() == start_presses)
        h.take_events()
        h.ok("set_click_through", value=True)
        time.sleep(0.5)
        desk.xdotool("mousemove", px, py, "click", "1")
        check("with click-through a real click reaches the window below", wait_until(lambda: presses_below() > start_presses, 5))
        events = h.take_events()
        check("click-through-toast sent", {"name": "click-through-toast", "payload": True} in events, events)

        desk.xdotool("mousemove", px, py, "mousedown", "1", "mousedown", "3")
        time.sleep(0.3)
        desk.xdotool("mouseup", "3", "mouseup", "1")
        check("the left+right chord turns click-through off",
              wait_until(lambda: h.ok("get_settings")["click_through"] is False, 5))
        events = h.take_events()
        check("the chord announced it", {"name": "click-through-toast", "payload": False} in events, events)
        check("the chord's change is saved", json.load(open(settings_file))["click_through"] is False)

        # --- a second launch ----------------------------------------------------
        second = subprocess.run([binary], env=env, capture_output=True, timeout=60)
        check("a second launch ends with exit code 0", second.returncode == 0, second.returncode)
        settings_window = wait_until(lambda: next((w for w in desk.windows() if w[1] == "Parlo Settings"), None))
        check("the second launch opened the settings window", settings_window is not None, desk.windows())
        check("only one tray icon", len([w for w in desk.windows() if 1 < w[2] <= 64]) == 1, desk.windows())
        settings_page = host_mod.Host(port, settings_page=True, timeout=30)
        check("the settings page reaches the host", settings_page.ok("redirect_uri") == "http://localhost")
        h.ok("open_settings")
        h.ok("open_settings")
        time.sleep(1)
        check("asking again reuses the one settings window",
              len([w for w in desk.windows() if w[1] == "Parlo Settings"]) == 1, desk.windows())

        # --- Quit ---------------------------------------------------------------------
        time.sleep(1)
        before = snapshot(config_home)
        desk.xdotool("mousemove", tx + tw // 2, ty + th // 2, "click", "3")
        time.sleep(1)
        desk.xdotool("key", "Up", "Return")
        try:
            code = parlo.wait(20)
        except subprocess.TimeoutExpired:
            code = None
        check("Quit from the tray ends the program with exit code 0", code == 0, code)
        after = snapshot(config_home)
        check("nothing is written at exit", before == after, (before, after))
    finally:
        if xev:
            xev.kill()
        if parlo.poll() is None:
            parlo.kill()
        parlo.wait()
        desk.stop()
        failed = [name for name, passed in CHECKS if not passed]
        if failed:
            print(open(os.path.join(scratch, "parlo.out"), errors="replace").read()[-4000:])
            log = os.path.join(config_home, "com.tamber.parlo", "parlo.log")
            if os.path.exists(log):
                print(open(log).read())
        shutil.rmtree(scratch, ignore_errors=True)
    failed = [name for name, passed in CHECKS if not passed]
    print(f"{len(CHECKS) - len(failed)} of {len(CHECKS)} checks passed")
    return 1 if failed or not CHECKS else 0


if __name__ == "__main__":
    sys.exit(main())

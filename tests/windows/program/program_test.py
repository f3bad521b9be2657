"""The whole Windows program under Wine, as a user meets it: started on a
display with a window manager, a compositor and a tray host, its windows
read back from the X server by their pixels.

Usage: program_test.py PARLO_EXE PICTURES_DIR
The environment holds DISPLAY, WINEPREFIX (a fresh prefix, made already)
and WINEPATH (Qt's and the C++ runtime's DLLs). Prints each check; exits 1
when one fails.
"""
import json
import os
import re
import subprocess
import sys
import time

WINE = '/usr/lib/wine/wine64'
HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_IMAGE = os.path.join(HERE, '..', '..', 'e2e', 'lib', 'window_image.py')
exe, pictures = sys.argv[1], sys.argv[2]
os.makedirs(pictures, exist_ok=True)
failures = []


def check(what, ok, detail=''):
    print(('ok    ' if ok else 'FAIL  ') + what + ('' if ok else f' ({detail})'), flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(probe, seconds=20):
    until = time.monotonic() + seconds
    while True:
        found = probe()
        if found or time.monotonic() > until:
            return found
        time.sleep(0.2)


def windows():
    """Every X window of a Windows process: (id, name, program, width, height, x, y)."""
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
    found = []
    for m in re.finditer(r'(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)',
                         tree):
        found.append((m[1], m[2] or '', m[3], int(m[4]), int(m[5]), int(m[6]), int(m[7])))
    return found


def viewable(window_id):
    info = subprocess.run(['xwininfo', '-id', window_id], capture_output=True, text=True).stdout
    return 'IsViewable' in info


def shown(name, program='parlo.exe', exclude=()):
    for w in windows():
        if w[1] == name and w[2] == program and w[0] not in exclude and viewable(w[0]):
            return w
    return None


def picture(window, file_name):
    out = subprocess.run([sys.executable, WINDOW_IMAGE, window[0], os.path.join(pictures, file_name)],
                         capture_output=True, text=True)
    return json.loads(out.stdout)['colours'] if out.returncode == 0 else {}


def share(colours, colour):
    return colours.get(colour, 0) / max(1, sum(colours.values()))


def click(x, y, button=1):
    subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', str(button)], check=True)


def wine(*args):
    return subprocess.run([WINE, *args], capture_output=True, text=True)


program = subprocess.Popen([WINE, exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

# A first start has no Discord application: the settings window opens.
settings = wait_for(lambda: shown('Parlo Settings'), 60)
if check('the settings window opens at the first start', settings):
    time.sleep(1)
    colours = picture(settings, 'settings.png')
    check('the settings window is painted: its backdrop, sections and the chosen tab',
          share(colours, '#1e1f22') > 0.1 and share(colours, '#2b2d31') > 0.1 and colours.get('#5865f2', 0) > 500,
          list(colours.items())[:6])

# The tray icon sits in the tray host (Wine's system tray embeds it there).
def tray_icon():
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
    panel = re.search(r'"panel": \("panel" "trayer"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)', tree)
    if not panel:
        return None
    pw, ph, px, py = (int(v) for v in panel.groups())
    return next((w for w in windows() if w[2] == 'explorer.exe' and 8 <= w[3] < pw and 8 <= w[4] <= ph
                 and px <= w[5] < px + pw and py <= w[6] < py + ph), None)


tray = wait_for(tray_icon)
check('the tray icon is in the tray', tray)

overlay = None
if tray:
    tray_x, tray_y = tray[5] + tray[3] // 2, tray[6] + tray[4] // 2
    # Without Discord the overlay waits hidden; a click on the icon shows it.
    click(tray_x, tray_y)
    overlay = wait_for(lambda: shown('Parlo'), 10)
    if check('a click on the tray icon shows the overlay', overlay):
        time.sleep(1)
        colours = picture(overlay, 'overlay.png')
        # Its toolbar and empty panel, and clear around them (read as black
        # from the window's own pixels).
        check('the overlay is painted: toolbar and panel over a clear window',
              share(colours, '#000000') > 0.5 and colours.get('#131519', 0) + colours.get('#0e0e11', 0) > 5000,
              list(colours.items())[:6])
        # On the screen the compositor blends it: the desktop shows through
        # its clear part, and its panels' colours reach the screen only mixed
        # with what lies below.
        root = subprocess.run(['xwininfo', '-root'], capture_output=True, text=True).stdout
        screen = picture((re.search(r'Window id: (0x[0-9a-f]+)', root)[1],), 'screen.png')
        check('the overlay is translucent on the screen',
              share(screen, '#000000') < 0.05 and screen.get('#131519', 0) + screen.get('#0e0e11', 0) < 500,
              list(screen.items())[:6])

run_key = wine('reg', 'query', r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run', '/v', 'Parlo').stdout
check('the start-up entry is written in the Run key, with --autostart',
      re.search(r'Parlo\s+REG_SZ\s+"[^"]*parlo\.exe" --autostart', run_key), run_key.strip())
appdata = wine('cmd', '/c', 'echo %APPDATA%').stdout.strip()
# (C: is the prefix's drive_c.)
settings_file = os.path.join(os.environ['WINEPREFIX'], 'drive_c', *appdata[3:].split('\\'), 'com.tamber.parlo',
                             'settings.json') if appdata.upper().startswith('C:\\') else ''
check('the settings are in %APPDATA%\\com.tamber.parlo', settings_file and os.path.isfile(settings_file), appdata)

# A second launch hands over to the running one, which shows its settings.
if settings:
    # Closed first, as the user would: the window manager's Alt+F4 on it.
    def close_settings():
        subprocess.run(['xdotool', 'windowactivate', '--sync', settings[0]], capture_output=True)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'alt+F4'], check=True)
        return wait_for(lambda: not shown('Parlo Settings'), 3)
    check('the settings window closes', wait_for(close_settings, 10))
    second = subprocess.run([WINE, exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check('a second launch ends at once', second.returncode == 0, f'status {second.returncode}')
    check('and the running one shows its settings window', wait_for(lambda: shown('Parlo Settings'), 10))

# The tray menu's Quit ends the program.
if tray:
    before = {w[0] for w in windows()}
    click(tray_x, tray_y, 3)
    menu = wait_for(lambda: next((w for w in windows() if w[0] not in before and w[2] == 'parlo.exe'
                                  and viewable(w[0])), None), 10)
    if check('a right click on the tray icon opens its menu', menu):
        time.sleep(0.5)
        colours = picture(menu, 'tray-menu.png')
        check('the menu is painted', len(colours) > 4, list(colours.items())[:4])
        # Quit is its last item.
        click(menu[5] + 40, menu[6] + menu[4] - 15)
try:
    status = program.wait(timeout=15)
    check('Quit in the tray menu ends the program with status 0', status == 0, f'status {status}')
except subprocess.TimeoutExpired:
    check('Quit in the tray menu ends the program', False, 'still running after 15 s')
    program.kill()

sys.exit(1 if failures else 0)

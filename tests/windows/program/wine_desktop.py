"""What the Windows program tests share: the checks they print, Wine, and
the X display its windows are read from (by name, program and pixels)."""
import json
import os
import re
import subprocess
import sys
import struct
import time
import zlib

WINE = '/usr/lib/wine/wine64'
HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_IMAGE = os.path.join(HERE, '..', '..', 'e2e', 'lib', 'window_image.py')
RUN_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
failures = []
pictures = '.'


def check(what, ok, detail=''):
    print(('ok    ' if ok else 'FAIL  ') + what + ('' if ok else f' ({detail})'), flush=True)
    if not ok:
        failures.append(what)
    return ok


def finish():
    sys.exit(1 if failures else 0)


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


def picture(window, file_name, region=None):
    """The window's colours (of a region x, y, width, height of it), its picture saved."""
    cut = [f'--region={",".join(map(str, region))}'] if region else []
    out = subprocess.run([sys.executable, WINDOW_IMAGE, window[0], os.path.join(pictures, file_name), *cut],
                         capture_output=True, text=True)
    return json.loads(out.stdout)['colours'] if out.returncode == 0 else {}


def picture_rows(file_name):
    """A picture saved by picture() as rows of '#rrggbb' (it writes RGB, unfiltered)."""
    with open(os.path.join(pictures, file_name), 'rb') as f:
        data = f.read()
    width, height = struct.unpack('>II', data[16:24])
    at, packed = 8, b''
    while at < len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IDAT':
            packed += data[at + 8:at + 8 + size]
        at += 12 + size
    raw, stride = zlib.decompress(packed), 3 * width + 1
    return [['#' + raw[y * stride + 1 + 3 * x:y * stride + 4 + 3 * x].hex() for x in range(width)]
            for y in range(height)]


def screen_picture(file_name):
    root = subprocess.run(['xwininfo', '-root'], capture_output=True, text=True).stdout
    return picture((re.search(r'Window id: (0x[0-9a-f]+)', root)[1],), file_name)


def share(colours, colour):
    return colours.get(colour, 0) / max(1, sum(colours.values()))


def click(x, y, button=1):
    subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', str(button)], check=True)


def wine(*args):
    return subprocess.run([WINE, *args], capture_output=True, text=True)


def start(exe):
    return subprocess.Popen([WINE, exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_key_entry():
    """The program's start-up entry in the Run key, or ''."""
    found = wine('reg', 'query', RUN_KEY, '/v', 'Parlo')
    return found.stdout.strip() if found.returncode == 0 else ''


def prefix_path(windows_path):
    """The Linux path of a path on the prefix's C: drive."""
    assert windows_path[:3].upper() == 'C:\\', windows_path
    return os.path.join(os.environ['WINEPREFIX'], 'drive_c', *windows_path[3:].split('\\'))


def known_folder(variable):
    """A folder of the user's (APPDATA, LOCALAPPDATA) as a Linux path."""
    return prefix_path(wine('cmd', '/c', f'echo %{variable}%').stdout.strip())


def config_folder():
    return os.path.join(known_folder('APPDATA'), 'com.tamber.parlo')


def settings_painted(settings, file_name):
    """Whether the settings window shows its backdrop, sections and chosen tab."""
    time.sleep(1)
    colours = picture(settings, file_name)
    return check('the settings window is painted: its backdrop, sections and the chosen tab',
                 share(colours, '#1e1f22') > 0.1 and share(colours, '#2b2d31') > 0.1
                 and colours.get('#5865f2', 0) > 500, list(colours.items())[:6])


def tray_icon():
    """The program's icon in the tray host (Wine's system tray embeds it there)."""
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
    panel = re.search(r'"panel": \("panel" "trayer"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)', tree)
    if not panel:
        return None
    pw, ph, px, py = (int(v) for v in panel.groups())
    return next((w for w in windows() if w[2] == 'explorer.exe' and 8 <= w[3] < pw and 8 <= w[4] <= ph
                 and px <= w[5] < px + pw and py <= w[6] < py + ph), None)


def quit_from_tray(program):
    """Quit, the tray menu's last item; checks that the program ends with status 0."""
    tray = wait_for(tray_icon)
    if tray:
        tray_x, tray_y = tray[5] + tray[3] // 2, tray[6] + tray[4] // 2
        before = {w[0] for w in windows()}
        click(tray_x, tray_y, 3)
        menu = wait_for(lambda: next((w for w in windows() if w[0] not in before and w[2] == 'parlo.exe'
                                      and viewable(w[0])), None), 10)
        if check('a right click on the tray icon opens its menu', menu):
            time.sleep(0.5)
            colours = picture(menu, 'tray-menu.png')
            check('the menu is painted', len(colours) > 4, list(colours.items())[:4])
            click(menu[5] + 40, menu[6] + menu[4] - 15)
    try:
        status = program.wait(timeout=15)
        check('Quit in the tray menu ends the program with status 0', status == 0, f'status {status}')
    except subprocess.TimeoutExpired:
        check('Quit in the tray menu ends the program', False, 'still running after 15 s')
        program.kill()

"""The whole Windows program under Wine, as a user meets it: started on a
display with a window manager, a compositor and a tray host, its windows
read back from the X server by their pixels.

Usage: program_test.py PARLO_EXE PICTURES_DIR
PARLO_EXE is the program in the unpacked zip, beside the DLLs it ships with
(Wine is given no other path to DLLs, so one missing fails the start). The
environment holds DISPLAY and WINEPREFIX (a fresh prefix, made already).
Prints each check; exits 1 when one fails.
"""
import os
import re
import subprocess
import sys
import time

import wine_desktop as d
from wine_desktop import check, click, picture, share, shown, wait_for

exe, d.pictures = sys.argv[1], sys.argv[2]
os.makedirs(d.pictures, exist_ok=True)

program = d.start(exe)

# A first start has no Discord application: the settings window opens.
settings = wait_for(lambda: shown('Parlo Settings'), 60)
if check('the settings window opens at the first start', settings):
    d.settings_painted(settings, 'settings.png')

tray = wait_for(d.tray_icon)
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
        screen = d.screen_picture('screen.png')
        check('the overlay is translucent on the screen',
              share(screen, '#000000') < 0.05 and screen.get('#131519', 0) + screen.get('#0e0e11', 0) < 500,
              list(screen.items())[:6])

run_key = d.run_key_entry()
check('the start-up entry is written in the Run key, with --autostart',
      re.search(r'Parlo\s+REG_SZ\s+"[^"]*parlo\.exe" --autostart', run_key), run_key)
settings_file = os.path.join(d.config_folder(), 'settings.json')
check('the settings are in %APPDATA%\\com.tamber.parlo', os.path.isfile(settings_file), settings_file)

# A second launch hands over to the running one, which shows its settings.
if settings:
    # Closed first, as the user would: the window manager's Alt+F4 on it.
    def close_settings():
        subprocess.run(['xdotool', 'windowactivate', '--sync', settings[0]], capture_output=True)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'alt+F4'], check=True)
        return wait_for(lambda: not shown('Parlo Settings'), 3)
    check('the settings window closes', wait_for(close_settings, 10))
    second = subprocess.run([d.WINE, exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check('a second launch ends at once', second.returncode == 0, f'status {second.returncode}')
    check('and the running one shows its settings window', wait_for(lambda: shown('Parlo Settings'), 10))

# The tray menu's Quit ends the program.
d.quit_from_tray(program)
d.finish()

"""The Windows installer under Wine: a silent install for this user, the
installed program started from it, and the uninstaller.

Usage: installer_test.py INSTALLER PICTURES_DIR
The environment holds DISPLAY and WINEPREFIX (a prefix the program has run
in already, so its settings folder and start-up entry exist). Prints each
check; exits 1 when one fails.
"""
import os
import subprocess
import sys

import wine_desktop as d
from wine_desktop import check, shown, wait_for

installer, d.pictures = sys.argv[1], sys.argv[2]
os.makedirs(d.pictures, exist_ok=True)

installed = os.path.join(d.known_folder('LOCALAPPDATA'), 'Programs', 'Parlo')
start_menu = os.path.join(d.known_folder('APPDATA'), 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Parlo.lnk')
exe = os.path.join(installed, 'parlo.exe')

done = subprocess.run([d.WINE, installer, '/S'], capture_output=True, timeout=120)
check('the installer ends with status 0', done.returncode == 0, f'status {done.returncode}')
check('it installs for this user into %LOCALAPPDATA%\\Programs\\Parlo',
      all(os.path.isfile(os.path.join(installed, f))
          for f in ('parlo.exe', 'uninstall.exe', 'Qt6Widgets.dll', 'platforms/qwindows.dll')),
      sorted(os.listdir(installed)) if os.path.isdir(installed) else 'no folder')
check('with an entry in the Start menu', os.path.isfile(start_menu), start_menu)

program = d.start(exe)
check('the installed program starts: its tray icon is in the tray', wait_for(d.tray_icon, 60))
# (Its settings window opens by itself only at the first start; a second
# launch opens it.)
if not shown('Parlo Settings'):
    subprocess.run([d.WINE, exe], capture_output=True, timeout=60)
settings = wait_for(lambda: shown('Parlo Settings'), 10)
if check('its settings window opens', settings):
    d.settings_painted(settings, 'installed-settings.png')
d.quit_from_tray(program)

check('the start-up entry is there before the uninstall', 'parlo.exe' in d.run_key_entry(), d.run_key_entry())
# The uninstaller runs from a copy of itself, so it is waited for by its work.
subprocess.run([d.WINE, os.path.join(installed, 'uninstall.exe'), '/S'], capture_output=True, timeout=120)
check('the uninstaller removes the program folder', wait_for(lambda: not os.path.exists(installed), 60),
      sorted(os.listdir(installed)) if os.path.isdir(installed) else '')
check('and the Start-menu entry', not os.path.exists(start_menu))
check('and the start-up entry in the Run key', wait_for(lambda: not d.run_key_entry(), 10), d.run_key_entry())
check('and keeps the settings', os.path.isfile(os.path.join(d.config_folder(), 'settings.json')))
d.finish()

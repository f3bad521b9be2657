"""The Windows program under Wine reaching Discord: a peer of the tests
serves \\\\.\\pipe\\discord-ipc-0, the program signs in with the token it has
stored and shows the voice channel's members, one of them speaking; then
click-through is turned on.

Usage: discord_test.py PARLO_EXE PEER_EXE PROBE_EXE PICTURES_DIR
(PROBE_EXE: window_probe.cpp, what Windows knows of the overlay.)
The environment holds DISPLAY and WINEPREFIX. Prints each check; exits 1
when one fails.
"""
import json
import os
import subprocess
import sys
import threading
import time

import wine_desktop as d
from wine_desktop import check, shown, wait_for

# The overlay's toolbar (its status dot is green too), a member's pill and
# the speaking ring.
TOOLBAR_HEIGHT = 56
PILL = '#131519'
RING = '#23a55a'
# Within the overlay: its toolbar's click-through button, and the first
# member's pill.
CLICK_THROUGH_BUTTON = (234, 28)
PILL_POINT = ('80', '77')
exe, peer_exe, probe_exe, d.pictures = sys.argv[1:5]
os.makedirs(d.pictures, exist_ok=True)

# The application's credentials and a token, as a user who signed in before
# has them (the secret is never sent: a stored token needs no exchange).
folder = d.config_folder()
os.makedirs(folder, exist_ok=True)
settings_file = os.path.join(folder, 'settings.json')
settings = json.load(open(settings_file)) if os.path.isfile(settings_file) else {}
settings.update(client_id='192741864418312192', client_secret='wine-secret')
for name, record in (('settings.json', settings),
                     ('token.json', {'access_token': 'wine-access', 'refresh_token': 'wine-refresh', 'expires_at': 0})):
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        json.dump(record, f, indent=2)
    os.chmod(path, 0o600)

peer = subprocess.Popen([d.WINE, peer_exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
heard = []
listening = threading.Event()


def read_peer():
    for line in peer.stdout:
        heard.append(line.strip())
        if line.strip() == 'listening':
            listening.set()


threading.Thread(target=read_peer, daemon=True).start()
check('the peer serves \\\\.\\pipe\\discord-ipc-0', listening.wait(30), heard)

program = d.start(exe)
check('the program connects and signs in with its stored token',
      wait_for(lambda: 'AUTHENTICATE' in heard, 60) and 'AUTHORIZE' not in heard, heard)
check('it asks for the voice channel and subscribes to its speaking events',
      wait_for(lambda: 'SUBSCRIBE SPEAKING_STOP' in heard, 20) and 'GET_SELECTED_VOICE_CHANNEL' in heard, heard)

# In a voice channel the overlay shows by itself.
overlay = wait_for(lambda: shown('Parlo'), 20)
if check('the overlay shows by itself in the voice channel', overlay):
    def bands(rows, colour):
        """The runs of picture rows that hold the colour: one a member's row."""
        marked = [colour in row for row in rows]
        return sum(1 for y in range(len(marked)) if marked[y] and (y == 0 or not marked[y - 1]))

    # (The window may still be growing to its rows.)
    def three_rows():
        w = shown('Parlo')
        d.picture(w, 'discord-overlay.png')
        return bands(d.picture_rows('discord-overlay.png')[TOOLBAR_HEIGHT:], PILL) == 3
    check('it shows the three members, each on a row', wait_for(three_rows, 15))
    # One member speaks all along and one starts and stops every second:
    # a ring stays and a second one comes and goes.
    rings = []
    for _ in range(8):
        w = shown('Parlo')
        colours = d.picture(w, 'discord-rows.png', (0, TOOLBAR_HEIGHT, w[3], w[4] - TOOLBAR_HEIGHT)) if w else {}
        rings.append(colours.get(RING, 0))
        time.sleep(0.4)
    check('a speaking ring stays around the one speaking', min(rings) >= 60, rings)
    check('and one comes and goes with SPEAKING_START and SPEAKING_STOP', max(rings) - min(rings) >= 60, rings)

    # Click-through, turned on by its button in the toolbar. A pill of the
    # first row is a drawn part of the window.
    def probe():
        out = subprocess.run([d.WINE, probe_exe, 'Parlo', *PILL_POINT], capture_output=True, text=True).stdout
        return json.loads(out or '{}')
    before = probe()
    check('without click-through the overlay is layered and topmost and takes clicks on what it draws',
          before.get('layered') and before.get('topmost') and not before.get('transparent') and before.get('hit'),
          before)
    d.click(overlay[5] + CLICK_THROUGH_BUTTON[0], overlay[6] + CLICK_THROUGH_BUTTON[1])
    after = wait_for(lambda: (lambda p: p if p.get('transparent') else None)(probe()), 10) or probe()
    check('with it the overlay is transparent for input (WS_EX_TRANSPARENT with WS_EX_LAYERED)',
          after.get('layered') and after.get('transparent'), after)
    check("and Windows' own hit test passes over what it draws", after.get('found') and not after.get('hit'), after)
d.quit_from_tray(program)
check('and the peer sees the program leave', wait_for(lambda: 'client gone' in heard, 15), heard[-3:])
peer.kill()
d.finish()

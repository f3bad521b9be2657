# The desktop program end to end on a virtual display (Xvfb, openbox as the
# window manager, trayer as the tray host): bridge, windows, tray, click-through,
# click chord, second launch and Quit.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT"
# The same optimised build as the full-program tests (it differs from a
# release build only in where it trades sign-in codes).
"$PARLO_ROOT/scripts/build.sh" e2e
python3 tests/shell/e2e/run_e2e.py build/e2e/parlo

# The desktop program end to end on a virtual display (Xvfb, openbox as the
# window manager, trayer as the tray host): bridge, windows, tray, click-through,
# click chord, second launch and Quit.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT"
if [ ! -f dist-web/index.html ] && [ -f web/package.json ]; then
    (cd web && npm run --silent build)
fi
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(jobs_count)" --target parlo
python3 tests/shell/e2e/run_e2e.py build/debug/parlo

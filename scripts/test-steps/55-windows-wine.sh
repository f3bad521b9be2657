# The Windows side: cross-built with mingw-w64 and run under Wine in a
# throw-away prefix made once for this run.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

start=$(date +%s)
# Qt for mingw-w64, unpacked into the build folder once per archive.
unpack_windows_qt
say "qt for windows: $(( $(date +%s) - start )) s"

start=$(date +%s)
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$(jobs_count)"
say "windows cross-build: $(( $(date +%s) - start )) s"

# What a Windows user downloads: the program's folder as a zip, and the
# installer made from the same folder.
start=$(date +%s)
package="build/windows-cross/package"
zip=$(python3 packaging/windows/deploy.py build/windows-cross build/windows-qt/qt6.4.2-mingw-w64 "$package")
version=$(cat build/windows-cross/package-version.txt)
installer="$package/Parlo-$version-windows-x64-setup.exe"
icon=()
[ -f build/windows-cross/generated/parlo.ico ] && icon=(-DICON="$PARLO_ROOT/build/windows-cross/generated/parlo.ico")
makensis -V2 -DVERSION="$version" -DSOURCE="$PARLO_ROOT/$package/Parlo" -DOUTFILE="$PARLO_ROOT/$installer" \
    "${icon[@]}" packaging/windows/parlo.nsi
say "windows zip and installer: $(( $(date +%s) - start )) s"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/parlo-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko prompts (neither is needed).
export WINEDLLOVERRIDES="mscoree,mshtml="
sim_pid=""
xvfb_pid=""
wm_pid=""
compositor_pid=""
tray_pid=""
prefix="$WINEPREFIX"
cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    for pid in "$tray_pid" "$compositor_pid" "$wm_pid"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$prefix" "$prefix.program" "$prefix.sim" "$prefix.display"
}
trap cleanup EXIT

# The simulator's HTTPS token endpoint for the WinHTTP tests; they find it and
# its test authority (as a Windows path on Wine's Z: drive) in the environment.
sim="$PARLO_ROOT/tools/discord-sim"
[ -f "$sim/dist/main.js" ] || (cd "$sim" && npm run --silent build)
node "$sim/dist/main.js" --no-ipc --no-ws --https-port 0 --quiet --keep-running </dev/null >"$WINEPREFIX.sim" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do [ -s "$WINEPREFIX.sim" ] && break; sleep 0.1; done
read -r PARLO_SIM_HTTPS_PORT sim_ca < <(head -n 1 "$WINEPREFIX.sim" |
    python3 -c 'import json, sys; r = json.loads(sys.stdin.readline()); print(r["https_port"], r["ca_file"])')
PARLO_SIM_CA="Z:${sim_ca//\//\\}"
export PARLO_SIM_HTTPS_PORT PARLO_SIM_CA

# A private X display for the tests with Win32 windows.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WINEPREFIX.display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$WINEPREFIX.display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$WINEPREFIX.display")"

start=$(date +%s)
# A persistent server and a finished prefix first: otherwise every test
# program waits for Wine's helper processes, which also hold ctest's output.
"$WINESERVER" -p
"$WINE" wineboot -i >/dev/null 2>&1
# A crashing test child ends without Wine's debugger dumping its state.
"$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1
say "wine prefix: $(( $(date +%s) - start )) s"

start=$(date +%s)
# The Win32 pieces on a bare display: their stacking checks read Wine's own
# order of windows, which a window manager rearranges behind its back.
ctest --preset windows-cross -E '^test_(views|windows_qt)$'
say "windows tests under wine: $(( $(date +%s) - start )) s"

# The Qt programs with a window manager: without one every window Qt shows
# waits for Wine's time-outs.
start=$(date +%s)
openbox >/dev/null 2>&1 &
wm_pid=$!
ctest --preset windows-cross -R '^test_(views|windows_qt)$'
say "qt tests under wine: $(( $(date +%s) - start )) s"

# The whole program in a prefix of its own, as a first start from the zip,
# then installed, then reaching Discord: with a
# compositor (without one Wine draws half-transparent pixels opaque) and a
# tray host; pictures in build/windows-cross/pictures.
start=$(date +%s)
xcompmgr >/dev/null 2>&1 &
compositor_pid=$!
trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel --height 32 >/dev/null 2>&1 &
tray_pid=$!
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
export WINEPREFIX="$prefix.program"
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
"$WINE" wineboot -i >/dev/null 2>&1
# Started from the unpacked zip, with no path to other DLLs.
python3 -m zipfile -e "$zip" "$WINEPREFIX/drive_c/unpacked"
python3 tests/windows/program/program_test.py \
    "$WINEPREFIX/drive_c/unpacked/Parlo/parlo.exe" build/windows-cross/pictures
say "the program under wine: $(( $(date +%s) - start )) s"

start=$(date +%s)
python3 tests/windows/program/installer_test.py "$installer" build/windows-cross/pictures
say "the installer under wine: $(( $(date +%s) - start )) s"

# Discord's side of the IPC pipe, a Windows program of the tests' own.
start=$(date +%s)
python3 tests/windows/program/discord_test.py "$WINEPREFIX/drive_c/unpacked/Parlo/parlo.exe" \
    build/windows-cross/windows_discord_peer.exe build/windows-cross/windows_window_probe.exe \
    build/windows-cross/pictures
say "the program reaching discord under wine: $(( $(date +%s) - start )) s"

# The Windows side: cross-built with mingw-w64 and run under Wine in a
# throw-away prefix made once for this run.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

start=$(date +%s)
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$(jobs_count)"
say "windows cross-build: $(( $(date +%s) - start )) s"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/parlo-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko prompts (neither is needed), no window system.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

start=$(date +%s)
# A persistent server and a finished prefix first: otherwise every test
# program waits for Wine's helper processes, which also hold ctest's output.
"$WINESERVER" -p
"$WINE" wineboot -i >/dev/null 2>&1
say "wine prefix: $(( $(date +%s) - start )) s"

start=$(date +%s)
ctest --preset windows-cross
say "windows tests under wine: $(( $(date +%s) - start )) s"

#!/usr/bin/env bash
# Starts the built Parlo (build/release/parlo) in the way that fits this machine:
#   - a display and a running Discord client: Parlo itself, with the user's own
#     settings, as any start would;
#   - a display but no Discord client: the demo. The Discord simulator stands in
#     for the client with a small lively voice channel, and Parlo runs with a
#     demo configuration folder (out/demo/config), so the user's own settings
#     and token are never touched;
#   - no display: the same demo on a virtual display (Xvfb); it writes a picture
#     of the overlay and of the settings window and stops.
#
# Usage: scripts/start.sh [--demo] [--headless] [--shots DIR] [parlo arguments...]
#   --demo       the demo even when a Discord client is running
#   --headless   the demo on a virtual display even when there is a display
#   --shots DIR  where the headless demo writes demo-overlay.png and
#                demo-settings.png (default: out/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

binary="${PARLO_BINARY:-$PARLO_ROOT/build/release/parlo}"
simulator="$PARLO_ROOT/tools/discord-sim/dist/main.js"
shots="$PARLO_ROOT/out"
want_demo=0
want_headless=0
parlo_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --demo) want_demo=1 ;;
        --headless) want_headless=1; want_demo=1 ;;
        --shots) shots="$2"; shift ;;
        --shots=*) shots="${1#--shots=}" ;;
        *) parlo_args+=("$1") ;;
    esac
    shift
done
[ -x "$binary" ] || { say "no program at $binary: run scripts/run.sh (or scripts/build.sh release) first"; exit 1; }

# --- what this machine has -------------------------------------------------------

have_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

# A Discord client answers on one of its IPC sockets, in the folders where
# Parlo looks for them, or runs under one of its executable names.
discord_running() {
    local base dir n
    for base in "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" "${TMP:-}" "${TEMP:-}" /tmp; do
        [ -n "$base" ] || continue
        for dir in "$base" "$base/app/com.discordapp.Discord" "$base/snap.discord"; do
            for n in 0 1 2 3 4 5 6 7 8 9; do
                if [ -S "$dir/discord-ipc-$n" ] && socket_answers "$dir/discord-ipc-$n"; then return 0; fi
            done
        done
    done
    local exe name
    for exe in /proc/[0-9]*/exe; do
        name="$(readlink "$exe" 2>/dev/null)" || continue
        name="${name##*/}"
        case "${name,,}" in
            discord|discordcanary|discordptb|discorddevelopment) return 0 ;;
        esac
    done
    return 1
}

socket_answers() {
    node -e '
        const s = require("net").connect(process.argv[1]);
        s.setTimeout(500, () => process.exit(1));
        s.on("connect", () => process.exit(0));
        s.on("error", () => process.exit(1));' "$1" 2>/dev/null
}

if [ "$want_demo" -eq 0 ] && have_display && discord_running; then
    say "Discord is running: starting Parlo"
    exec "$binary" "${parlo_args[@]}"
fi

# --- the demo ---------------------------------------------------------------------

if [ ! -f "$simulator" ]; then
    say "building the Discord simulator"
    (cd "$PARLO_ROOT/tools/discord-sim" && npm run --silent build)
fi

headless=0
if [ "$want_headless" -eq 1 ] || ! have_display; then headless=1; fi

demo_home="$PARLO_ROOT/out/demo"
config_home="$demo_home/config"
config_dir="$config_home/com.tamber.parlo"
runtime_dir="$(mktemp -d "${TMPDIR:-/tmp}/parlo-demo.XXXXXX")"
chmod 700 "$runtime_dir"
pids=()

stop_all() {
    local i
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    pids=()
    rm -rf "$runtime_dir"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# The demo's configuration folder: a token the demo channel accepts, and
# settings that keep the demo out of the user's start-up entries. A build
# may have no built-in Discord application, so the demo brings an
# application of its own (the simulator takes any Client ID).
mkdir -p "$config_dir"
chmod 700 "$config_dir"
if [ ! -f "$config_dir/token.json" ]; then
    (umask 077 && printf '{\n  "access_token": "demo-access-token",\n  "refresh_token": "demo-refresh-token",\n  "expires_at": %s\n}' \
        "$(( $(date +%s) + 365 * 86400 ))" > "$config_dir/token.json")
fi
if [ ! -f "$config_dir/settings.json" ]; then
    (umask 077 && printf '{\n  "client_id": "100000000000000001",\n  "client_secret": "demo-client-secret",\n  "launch_at_startup": false\n}' > "$config_dir/settings.json")
fi
# Demo folders made before then name no application: they get the demo's.
node -e '
const fs = require("fs"), file = process.argv[1];
const s = JSON.parse(fs.readFileSync(file, "utf8"));
if (!s.client_id) {
    s.client_id = "100000000000000001";
    s.client_secret = "demo-client-secret";
    fs.writeFileSync(file, JSON.stringify(s, null, 2) + "\n", { mode: 0o600 });
}' "$config_dir/settings.json"

# Both programs see only the private folders: the simulator's socket is the
# only Discord Parlo finds, and Parlo's single-instance lock is its own.
export XDG_CONFIG_HOME="$config_home"
export XDG_RUNTIME_DIR="$runtime_dir"
export TMPDIR="$runtime_dir"

if [ "$headless" -eq 1 ]; then
    say "no display: starting a virtual one (Xvfb)"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$runtime_dir/display" >"$runtime_dir/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$runtime_dir/display" ] && break; sleep 0.1; done
    [ -s "$runtime_dir/display" ] || { say "the virtual display did not start"; cat "$runtime_dir/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$runtime_dir/display")"
    unset WAYLAND_DISPLAY
    openbox >/dev/null 2>&1 &
    pids+=($!)
fi

node "$simulator" --demo --no-ws --ipc-dir "$runtime_dir" </dev/null >"$runtime_dir/sim.out" 2>"$runtime_dir/sim.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '"type":"ready"' "$runtime_dir/sim.out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q '"type":"ready"' "$runtime_dir/sim.out"; then
    say "the Discord simulator did not start:"; cat "$runtime_dir/sim.err" >&2; exit 1
fi
say "demo: the Discord simulator plays a voice channel; configuration folder $config_dir"

if [ "$headless" -eq 0 ]; then
    say "starting Parlo (quit it from its tray menu, or press Ctrl-C here)"
    "$binary" "${parlo_args[@]}" &
    pids+=($!)
    wait "${pids[-1]}" || true
    exit 0
fi

mkdir -p "$shots"
"$binary" "${parlo_args[@]}" >"$runtime_dir/parlo.out" 2>&1 &
pids+=($!)
if node "$PARLO_ROOT/scripts/demo-shots.mjs" "$shots" "$binary"; then
    say "pictures written: $shots/demo-overlay.png $shots/demo-settings.png"
    status=0
else
    say "the demo did not finish; Parlo's output:"; tail -n 30 "$runtime_dir/parlo.out" >&2
    status=1
fi
stop_all
say "demo stopped"
exit "$status"

# Shared helpers for the scripts; sourced, not run.
set -euo pipefail
PARLO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export PARLO_ROOT

say() { printf '\033[1m[parlo]\033[0m %s\n' "$*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

jobs_count() { echo "${PARLO_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# True when the file $1 is missing or older than a file in the folders that
# follow (their node_modules, dist and test-results left out): whether an
# output must be built again.
outdated() {
    local out="$1"; shift
    [ -e "$out" ] || return 0
    [ -n "$(find "$@" \( -name node_modules -o -name dist -o -name test-results \) -prune \
            -o -type f -newer "$out" -print -quit)" ]
}

# Installs the npm packages of a folder (relative to the root) from its lock
# file, unless the ones installed came from this same lock file.
npm_install() {
    local dir="$PARLO_ROOT/$1"
    local stamp="$dir/node_modules/.parlo-lock"
    [ -f "$dir/package-lock.json" ] || return 0
    if [ -f "$stamp" ] && cmp -s "$dir/package-lock.json" "$stamp"; then
        say "npm packages for $1: up to date"
        return 0
    fi
    say "installing npm packages for $1 (npm ci)"
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
}

# Unpacks Qt for mingw-w64 (tools/windows-qt) into build/windows-qt, where the
# windows-cross preset looks for it, unless this same archive is there
# already; without the archive, its recipe builds it first (about 20
# minutes on 2 cores).
unpack_windows_qt() {
    local archive="$PARLO_ROOT/tools/windows-qt/qt6.4.2-mingw-w64.tar.zst"
    local into="$PARLO_ROOT/build/windows-qt" stamp sum
    [ -f "$archive" ] || "$PARLO_ROOT/tools/windows-qt/build.sh" "$archive"
    stamp="$into/.archive-sha256"
    sum=$(sha256sum "$archive" | cut -d ' ' -f 1)
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then return 0; fi
    rm -rf "$into"
    mkdir -p "$into"
    tar -I zstd -xf "$archive" -C "$into"
    echo "$sum" >"$stamp"
}

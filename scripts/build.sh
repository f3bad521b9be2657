#!/usr/bin/env bash
# Builds the pages, the simulator and one CMake preset (default: release).
# Usage: scripts/build.sh [preset] [cmake --build args...]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
preset="${1:-release}"; shift || true

if [ -f "$PARLO_ROOT/web/package.json" ]; then
    say "building the pages into dist-web"
    (cd "$PARLO_ROOT/web" && npm run --silent build)
fi
if [ -f "$PARLO_ROOT/tools/discord-sim/package.json" ]; then
    say "building the Discord simulator"
    (cd "$PARLO_ROOT/tools/discord-sim" && npm run --silent build)
fi
say "building C++ ($preset)"
cd "$PARLO_ROOT"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(jobs_count)" "$@"

#!/usr/bin/env bash
# Builds the simulator and one CMake preset (default: release).
# Usage: scripts/build.sh [preset] [cmake --build args...]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
preset="${1:-release}"; shift || true

# The simulator is built again only when a file of its changed since (the
# test steps call this script several times).
if [ -f "$PARLO_ROOT/tools/discord-sim/package.json" ]; then
    if outdated "$PARLO_ROOT/tools/discord-sim/dist/main.js" "$PARLO_ROOT/tools/discord-sim"; then
        say "building the Discord simulator"
        (cd "$PARLO_ROOT/tools/discord-sim" && npm run --silent build)
    else
        say "Discord simulator: up to date"
    fi
fi
say "building C++ ($preset)"
cd "$PARLO_ROOT"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(jobs_count)" "$@"

#!/usr/bin/env bash
# Builds the pages and takes pictures of them with the fake host.
# Usage: scripts/web-screenshots.sh [output folder]   (default: out/screenshots)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
out="$(realpath -m "${1:-$PARLO_ROOT/out/screenshots}")"
npm_install web
cd "$PARLO_ROOT/web"
npm run --silent build:preview
node scripts/screenshots.mjs "$out"
say "screenshots in $out"

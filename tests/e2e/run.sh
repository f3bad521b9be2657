#!/usr/bin/env bash
# Full-program tests: the real program (build/release/e2e/parlo: the release
# build's objects with the simulator's token endpoints and the inspection) on
# private virtual displays, against the Discord simulator or without Discord,
# checked through the inspection of its windows and through the windows'
# pixels, the tray and the pointer of the display.
# Usage: tests/e2e/run.sh [test files...]   (default: every tests/e2e/*.test.mjs)
# PARLO_E2E_BINARY=path runs another build instead of building that one.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
if [ -z "${PARLO_E2E_BINARY:-}" ]; then
    "$PARLO_ROOT/scripts/build.sh" release --target parlo parlo_e2e
fi
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=("$PARLO_ROOT"/tests/e2e/*.test.mjs)
failed=0
for t in "${tests[@]}"; do
    say "e2e: $(basename "$t")"
    node --test --test-timeout=300000 --test-reporter=spec "$t" || failed=1
done
exit "$failed"

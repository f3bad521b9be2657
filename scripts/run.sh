#!/usr/bin/env bash
# Installs everything, builds Parlo and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
# Only the program: the tests and benchmarks of this preset are built by
# scripts/test.sh and scripts/bench.sh.
"$PARLO_ROOT/scripts/build.sh" release --target parlo
if [ -x "$PARLO_ROOT/scripts/start.sh" ]; then
    exec "$PARLO_ROOT/scripts/start.sh" "$@"
fi
exec "$PARLO_ROOT/build/release/parlo" "$@"

#!/usr/bin/env bash
# Installs everything, builds Parlo and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
"$PARLO_ROOT/scripts/build.sh" release
if [ -x "$PARLO_ROOT/scripts/start.sh" ]; then
    exec "$PARLO_ROOT/scripts/start.sh" "$@"
fi
exec "$PARLO_ROOT/build/release/parlo" "$@"

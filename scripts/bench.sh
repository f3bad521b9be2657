#!/usr/bin/env bash
# Builds the release preset and prints every benchmark's figures.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
"$PARLO_ROOT/scripts/build.sh" release
for b in "$PARLO_ROOT"/build/release/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue  # not the build's *_autogen folders
    say "$(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done
for extra in "$PARLO_ROOT"/scripts/bench-steps/*.sh; do
    [ -f "$extra" ] || continue
    say "$(basename "$extra" .sh)"
    bash "$extra"
done

#!/usr/bin/env bash
# Installs everything and runs every test: each step in scripts/test-steps,
# in name order. All steps run; the exit status says whether any failed.
# Each step's output is also kept in build/test-logs/<step>.log, and the end
# of a failed step's output is printed again last, so the reason stands at
# the bottom of a long run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
logs="$PARLO_ROOT/build/test-logs"
mkdir -p "$logs"
failed=()
for step in "$PARLO_ROOT"/scripts/test-steps/*.sh; do
    name="$(basename "$step" .sh)"
    say "test step $name"
    start=$(date +%s)
    rc=0
    bash "$step" 2>&1 | tee "$logs/$name.log" || rc=$?
    if [ $rc -eq 0 ]; then
        say "test step $name passed ($(( $(date +%s) - start )) s)"
    else
        say "test step $name FAILED ($(( $(date +%s) - start )) s)"
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    for name in "${failed[@]}"; do
        say "the end of what step $name printed (whole: $logs/$name.log):"
        tail -n 60 "$logs/$name.log"
    done
    say "failed steps: ${failed[*]}"
    exit 1
fi
say "all test steps passed"

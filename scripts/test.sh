#!/usr/bin/env bash
# Installs everything and runs every test: each step in scripts/test-steps,
# in name order. All steps run; the exit status says whether any failed.
# Each step's output is also kept in build/test-logs/<step>.log, and the end
# of a failed step's output is printed again last, so the reason stands at
# the bottom of a long run, after every step's time and the total.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
run_start=$(date +%s)
"$PARLO_ROOT/scripts/setup.sh"
times=("$(printf '%-18s %5d s' set-up "$(( $(date +%s) - run_start ))")")
logs="$PARLO_ROOT/build/test-logs"
mkdir -p "$logs"
failed=()
for step in "$PARLO_ROOT"/scripts/test-steps/*.sh; do
    name="$(basename "$step" .sh)"
    say "test step $name"
    start=$(date +%s)
    rc=0
    bash "$step" 2>&1 | tee "$logs/$name.log" || rc=$?
    seconds=$(( $(date +%s) - start ))
    if [ $rc -eq 0 ]; then
        say "test step $name passed ($seconds s)"
        times+=("$(printf '%-18s %5d s' "$name" "$seconds")")
    else
        say "test step $name FAILED ($seconds s)"
        times+=("$(printf '%-18s %5d s  FAILED' "$name" "$seconds")")
        failed+=("$name")
    fi
done
say "time per step:"
printf '  %s\n' "${times[@]}"
total=$(( $(date +%s) - run_start ))
say "total: $total s ($(( total / 60 )) min $(( total % 60 )) s)"
if [ ${#failed[@]} -gt 0 ]; then
    for name in "${failed[@]}"; do
        say "the end of what step $name printed (whole: $logs/$name.log):"
        tail -n 60 "$logs/$name.log"
    done
    say "failed steps: ${failed[*]}"
    exit 1
fi
say "all test steps passed"

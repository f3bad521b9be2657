#!/usr/bin/env bash
# Installs everything and runs every test: each step in scripts/test-steps,
# in name order. All steps run; the exit status says whether any failed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
failed=()
for step in "$PARLO_ROOT"/scripts/test-steps/*.sh; do
    name="$(basename "$step" .sh)"
    say "test step $name"
    start=$(date +%s)
    if bash "$step"; then
        say "test step $name passed ($(( $(date +%s) - start )) s)"
    else
        say "test step $name FAILED ($(( $(date +%s) - start )) s)"
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    say "failed steps: ${failed[*]}"
    exit 1
fi
say "all test steps passed"

# The hosted-CI workflows (.github/workflows) against the workflow schema,
# with the validator pinned in tools/workflow-check's lock file.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
validator="$PARLO_ROOT/tools/workflow-check/node_modules/.bin/action-validator"
failed=0
for workflow in "$PARLO_ROOT"/.github/workflows/*.yml; do
    if node "$validator" "$workflow"; then
        say "workflow $(basename "$workflow"): valid"
    else
        say "workflow $(basename "$workflow"): INVALID"
        failed=1
    fi
done
exit "$failed"

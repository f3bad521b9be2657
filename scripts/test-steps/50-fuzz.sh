# Every fuzz target for a short, fixed time on its corpus (two at a time).
# Longer runs: scripts/fuzz.sh [target] [seconds].
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
exec "$PARLO_ROOT/scripts/fuzz.sh" all 30 2

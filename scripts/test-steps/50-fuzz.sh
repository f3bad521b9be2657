# Every fuzz target for a short, fixed time on its corpus (two at a time),
# from a fixed random seed, so what CI met can be met again here. Longer runs
# with fresh random seeds: scripts/fuzz.sh [target] [seconds].
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
PARLO_FUZZ_SEED=1 exec "$PARLO_ROOT/scripts/fuzz.sh" all 30 2

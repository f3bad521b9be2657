# Full-program tests: against the Discord simulator, and on a desktop with a
# tray host without Discord (see tests/e2e/run.sh).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
exec bash "$PARLO_ROOT/tests/e2e/run.sh"

# Every include under src/ points down the layer order (scripts/check-layers.sh).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
exec bash "$PARLO_ROOT/scripts/check-layers.sh"

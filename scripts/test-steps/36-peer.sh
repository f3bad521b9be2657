# The documentation-based Discord peer's own tests (node's test runner; no
# packages to install). The scenarios that run the program against it are
# tests/e2e/discord-peer.test.mjs, in the full-program step.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT/tools/discord-peer"
node --test test/

# The Discord simulator's own tests (node's test runner).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
npm_install tools/discord-sim
cd "$PARLO_ROOT/tools/discord-sim"
npm run --silent build
npm test

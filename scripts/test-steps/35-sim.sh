# The Discord simulator's own tests (node's test runner).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT/tools/discord-sim"
if [ ! -d node_modules ]; then
    npm ci --no-audit --no-fund
fi
npm run --silent build
npm test

# Page tests: the view logic (vitest tables) and the built pages driven in
# Debian's chromium with the fake host (playwright-core).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT/web"
npm run --silent build
npm run --silent build:preview
npx vitest run

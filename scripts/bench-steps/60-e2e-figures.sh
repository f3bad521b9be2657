# Figures of the whole program (build/release/parlo) against the Discord
# simulator on a virtual display, beside a bare page in the same web engine.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
bare_src="$PARLO_ROOT/scripts/bench-steps/bare-page"
bare_build="$PARLO_ROOT/build/bench-bare-page"
cmake -S "$bare_src" -B "$bare_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bare_build" -j "$(jobs_count)" >/dev/null
node "$PARLO_ROOT/scripts/bench-steps/e2e-figures.mjs" "${PARLO_BINARY:-$PARLO_ROOT/build/release/parlo}" "$bare_build/bare-page"

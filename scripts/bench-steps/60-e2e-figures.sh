# Figures of the whole program (build/release/parlo) against the Discord
# simulator on a virtual display, beside a bare Qt Widgets window painting the
# same rows, with the watcher that reads both windows' pixels.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
programs_src="$PARLO_ROOT/scripts/bench-steps/programs"
programs_build="$PARLO_ROOT/build/bench-programs"
cmake -S "$programs_src" -B "$programs_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$programs_build" -j "$(jobs_count)" >/dev/null
node "$PARLO_ROOT/scripts/bench-steps/e2e-figures.mjs" "${PARLO_BINARY:-$PARLO_ROOT/build/release/parlo}" "$programs_build"

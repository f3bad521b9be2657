# C++ unit and integration tests, debug build.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
"$PARLO_ROOT/scripts/build.sh" debug
cd "$PARLO_ROOT" && ctest --preset debug -j "$(jobs_count)"

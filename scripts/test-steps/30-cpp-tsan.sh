# The threaded parts (link, RPC task) under ThreadSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PARLO_ROOT/scripts/tsan.supp"
cd "$PARLO_ROOT"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(jobs_count)"
ctest --preset tsan -j "$(jobs_count)"

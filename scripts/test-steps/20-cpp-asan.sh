# The whole C++ suite, built with AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PARLO_ROOT/scripts/lsan.supp"
cd "$PARLO_ROOT"
"$PARLO_ROOT/scripts/build.sh" asan
ctest --preset asan -j "$(jobs_count)"

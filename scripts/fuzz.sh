#!/usr/bin/env bash
# Builds the libFuzzer programs (preset "fuzz": clang-16, ASan + UBSan) and
# runs each for a while on its corpus. Usage:
#   scripts/fuzz.sh [target|all] [seconds per target] [parallel runs]
# Defaults: every target, 600 s each, one at a time. Each target first runs
# its large seeds once, whole (written by fuzz/large_seeds.py into
# build/fuzz/large/<target>: kept out of the fuzzing corpus, whose size sets
# how long the fuzzer's inputs grow), then fuzzes its working corpus
# build/fuzz/corpus/<target> (the seeds of fuzz/corpus/ and whatever earlier
# runs found). A crash is written to build/fuzz/crashes/<target>/ and fails
# the run. With PARLO_FUZZ_SEED set, every fuzzer uses that random seed
# (the test command's runs: a clean checkout then makes the same mutations
# wherever it runs, so a failure in CI can be met again here).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
target="${1:-all}"
seconds="${2:-600}"
parallel="${3:-1}"
cd "$PARLO_ROOT"

all_targets() { for f in fuzz/*.cpp; do basename "$f" .cpp; done; }
if [ "$target" = all ]; then targets=($(all_targets)); else targets=("$target"); fi
for t in "${targets[@]}"; do
    [ -f "fuzz/$t.cpp" ] || { say "no fuzz target named $t (have: $(all_targets | tr '\n' ' '))"; exit 2; }
done

say "building the fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(jobs_count)" --target "${targets[@]/#/fuzz_}"

work="$PARLO_ROOT/build/fuzz"
python3 fuzz/large_seeds.py "$work/large"
seed_option=()
if [ -n "${PARLO_FUZZ_SEED:-}" ]; then seed_option=(-seed="$PARLO_FUZZ_SEED"); fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
for symbolizer in /usr/bin/llvm-symbolizer-16 /usr/bin/llvm-symbolizer; do
    if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; break; fi
done
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PARLO_ROOT/scripts/lsan.supp"

# One target: its stats go to build/fuzz/logs/<target>.log.
run_one() {
    local t="$1" corpus="$work/corpus/$1" crashes="$work/crashes/$1/" log="$work/logs/$1.log"
    mkdir -p "$corpus" "$crashes" "$work/logs"
    cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
    local large=("$work/large/$t"/*)
    local rc=0
    if [ -e "${large[0]}" ]; then
        "$work/fuzz/fuzz_$t" -timeout=300 -rss_limit_mb=3072 -artifact_prefix="$crashes" "${large[@]}" >"$log" 2>&1 || rc=$?
    fi
    if [ $rc -eq 0 ]; then
        "$work/fuzz/fuzz_$t" "$corpus" -dict="fuzz/dict/$t.dict" -max_total_time="$seconds" "${seed_option[@]}" -timeout=30 \
            -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$crashes" >>"$log" 2>&1 || rc=$?
    fi
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [ $rc -eq 0 ]; then
        say "fuzz $t: ${runs:-?} executions in ${seconds} s, no crash"
    else
        say "fuzz $t FAILED (exit $rc); input and log: $crashes, $log"
        grep -E "ERROR|property broken|SUMMARY|Test unit written" "$log" | head -20 || true
        # The input itself, so a failure seen only in CI can be replayed here:
        # base64 -d > input; build/fuzz/fuzz/fuzz_<target> input
        local f size
        for f in "$crashes"*; do
            [ -f "$f" ] || continue
            size=$(stat -c %s "$f")
            if [ "$size" -le 65536 ]; then
                say "fuzz $t input $(basename "$f") ($size bytes), base64:"
                base64 -w 0 "$f"; echo
            else
                say "fuzz $t input $(basename "$f") ($size bytes): too large to print"
            fi
        done
    fi
    return $rc
}

failed=()
pids=()
names=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || failed+=("${names[0]}")
        pids=("${pids[@]:1}")
        names=("${names[@]:1}")
    fi
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
done
if [ ${#failed[@]} -gt 0 ]; then
    say "fuzz targets that failed: ${failed[*]}"
    exit 1
fi

#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer harnesses (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz and runs
# each target for SECONDS (default 60), seeded from the fixtures. Fails when
# a run finds a crash, an input taking over 10 seconds or an allocation
# above 2 GB; the input is left in build-fuzz/fuzz-findings/<target>/ and
# belongs, once understood, in tests/fuzz/regressions/<target>/.
# QUOR_FUZZ_JOBS sets the parallel build jobs (default: all cores),
# QUOR_FUZZ_BUILD the build folder (default build-fuzz).
# QUOR_FUZZ_PARALLEL the targets run at once (default: one per core, at
# most 4). QUOR_FUZZ_KEEP_GOING=1 (long runs) goes on after a finding, collecting
# every one, and fails at the end all the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
all=(xlsx xlsx_parts xls access ini kvc samples percentile formula)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all[@]}"); fi

build=${QUOR_FUZZ_BUILD:-$root/build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOR_FUZZ=ON -DQUOR_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel "${QUOR_FUZZ_JOBS:-$(nproc)}" --target quor_fuzzers

/usr/bin/python3 tests/fuzz/make_seeds.py "$root" "$build/fuzz-seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:symbolize=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

keep_going=()
if [ "${QUOR_FUZZ_KEEP_GOING:-0}" = 1 ]; then
  keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

# Runs one target; its exit status goes to fuzz-logs/<target>.status.
fuzz_one() {
  local t=$1 status=0
  local corpus=$build/fuzz-corpus/$t findings=$build/fuzz-findings/$t log=$build/fuzz-logs/$t.log
  # An Access input's reader processes (catalog, then each table) share
  # 5 s of processor time, so a damaged file, slow as it may be, stays
  # within the common limit.
  local limit=10
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$build/fuzz-seeds/$t"
  # The corpus folder keeps what earlier runs learnt; the seeds are read only.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$limit" -rss_limit_mb=2048 \
      -malloc_limit_mb=2048 -print_final_stats=1 ${keep_going[@]+"${keep_going[@]}"} \
      -artifact_prefix="$findings/" "$corpus" "$build/fuzz-seeds/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz-logs/$t.status"
}

# One target per core, at most four at once (each may grow to 2 GB).
parallel=${QUOR_FUZZ_PARALLEL:-$(nproc)}
if [ "$parallel" -gt 4 ]; then parallel=4; fi
mkdir -p "$build/fuzz-logs"
echo "== fuzz ${targets[*]} for ${seconds}s each, $parallel at a time"
for t in "${targets[@]}"; do
  rm -f "$build/fuzz-logs/$t.status"
  fuzz_one "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait

failed=()
for t in "${targets[@]}"; do
  log=$build/fuzz-logs/$t.log
  findings=$build/fuzz-findings/$t
  status=$(cat "$build/fuzz-logs/$t.status" 2>/dev/null || echo 1)
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$findings")" ]; then
    echo "fuzz $t: $(grep -aE '^Done' "$log" | tail -n 1 || true)"
  else
    echo "fuzz $t FAILED; the end of $log:"
    tail -n 40 "$log"
    ls -l "$findings"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-findings/)"
  exit 1
fi

#!/usr/bin/env bash
# Runs every fuzz target for a while on a copy of its seed corpus in a temporary folder, so that
# nothing is written into the work tree, and prints how many inputs each ran. JOBS targets run side
# by side (default: one per processor), each for the same SECONDS.
#   tests/fuzz/run.sh BUILD_FOLDER SECONDS [JOBS]
set -euo pipefail
build=$1
seconds=$2
jobs=${3:-$(nproc)}
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
targets=(fuzz_parse_entry fuzz_number_texts fuzz_calculation fuzz_file_load fuzz_peak_analysis fuzz_fit_reader fuzz_fit)

work=$(mktemp -d /tmp/tsc-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT

# halt_on_error: the first fault ends the run; libFuzzer then keeps the input that caused it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# One target; its report goes to $work/$target.report, printed in order once all have run.
fuzz() {
  local target=$1
  mkdir "$work/$target" "$work/$target.tmp"
  cp "$corpus/$target"/* "$work/$target/"
  local log=$work/$target.log report=$work/$target.report
  # Entries of thousands of digits reach the extended-range limits; the other inputs are short.
  local extra=()
  [ "$target" = fuzz_parse_entry ] && extra=(-max_len=8192)
  # fuzz_file_load makes its files under TMPDIR: one folder per target.
  if (cd "$work" && TMPDIR=$work/$target.tmp "$build/tests/fuzz/$target" "${extra[@]}" \
        -max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$work/$target-" \
        "$work/$target" >"$log" 2>&1); then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs inputs in $seconds s, no fault" >"$report"
  else
    {
      echo "$target: FAULT"
      grep -v -E '^#[0-9]+ ' "$log" | tail -40
      for input in "$work/$target"-*; do
        [ -e "$input" ] || continue
        echo "input that failed ($(basename "$input")):"
        od -A d -t x1 -v "$input" | head -40
      done
    } >"$report"
    return 1
  fi
}

failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do cat "$work/$target.report"; done
exit $failed

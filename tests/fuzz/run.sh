#!/usr/bin/env bash
# Runs every fuzz target for a while on a copy of its seed corpus in a temporary folder, so that
# nothing is written into the work tree, and prints how many inputs each ran.
#   tests/fuzz/run.sh BUILD_FOLDER SECONDS
set -euo pipefail
build=$1
seconds=$2
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
targets=(fuzz_parse_entry fuzz_number_texts fuzz_calculation fuzz_file_load fuzz_peak_analysis fuzz_fit_reader fuzz_fit)

work=$(mktemp -d /tmp/tsc-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT

# halt_on_error: the first fault ends the run; libFuzzer then keeps the input that caused it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TMPDIR=$work  # fuzz_file_load makes its files under TMPDIR

failed=0
for target in "${targets[@]}"; do
  mkdir "$work/$target"
  cp "$corpus/$target"/* "$work/$target/"
  log=$work/$target.log
  # Entries of thousands of digits reach the extended-range limits; the other inputs are short.
  extra=()
  [ "$target" = fuzz_parse_entry ] && extra=(-max_len=8192)
  if (cd "$work" && "$build/tests/fuzz/$target" "${extra[@]}" -max_total_time="$seconds" -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" >"$log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs inputs in $seconds s, no fault"
  else
    failed=1
    echo "$target: FAULT"
    grep -v -E '^#[0-9]+ ' "$log" | tail -40
    for input in "$work/$target"-*; do
      [ -e "$input" ] || continue
      echo "input that failed ($(basename "$input")):"
      od -A d -t x1 -v "$input" | head -40
    done
  fi
done
exit $failed

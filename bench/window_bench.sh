#!/usr/bin/env bash
# Times the window's commands end to end, one process per case (peak memory is per case).
#   bench/window_bench.sh [BUILD_DIR]
set -euo pipefail
bin="${1:-build}/bench/bench_window"
export QT_QPA_PLATFORM=offscreen
"$bin" compute
"$bin" paste
for n in 1001 100001 1000001; do "$bin" calculate "$n"; done
if [ "${TSC_BENCH_LARGE:-1}" = 1 ]; then
  "$bin" calculate 10000001
  "$bin" save 1000001
  "$bin" open 1000001
  "$bin" save 10000001
  # Open of what Save writes after the largest Calculate: tsccurve writes the same bytes.
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  "${1:-build}/app/tsccurve" --Interval 0.00002 -o "$folder/curve.txt" 2>/dev/null
  "$bin" openfile "$folder/curve.txt"
  # Open of a single line without spaces, of 1 MiB and of 64 MiB.
  for mib in 1 64; do
    head -c "$((mib << 20))" /dev/zero | tr '\0' x > "$folder/line.txt"
    "$bin" openfile "$folder/line.txt"
  done
fi

#!/usr/bin/env bash
# Takes docs/screenshot.png again: the real window under Xvfb after 計算 with Et 0.5, so that the
# peak lies inside the default temperature range. Needs xvfb, xdotool and imagemagick.
#   docs/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
tsccalc=$(realpath "${1:-build}/app/tsccalc")
out=$(realpath docs)/screenshot.png
LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$1" & pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --classname tsccalc | head -n 1)
  sleep 1
  # Et is the first entry box; 計算 is the first button. Positions are inside the window.
  xdotool mousemove --window "$window" 180 66 click 1
  xdotool windowfocus --sync "$window" key ctrl+a type 0.5
  xdotool mousemove --window "$window" 50 285 click 1
  xdotool mousemove 1000 700
  sleep 2
  import -window "$window" "$2.tmp.png"
  convert "$2.tmp.png" -strip "$2"
  rm -f "$2.tmp.png"
  xdotool windowfocus --sync "$window" key alt+c
  wait "$pid"
' screenshot "$tsccalc" "$out"

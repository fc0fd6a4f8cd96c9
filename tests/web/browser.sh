#!/usr/bin/env bash
# Runs the page's tests in Chromium with references made by the desktop's
# own programs: browser.sh NODE RUNNER PAGE_DIR DESKTOP_CLI POINTER_RANGES
#   SCENE_SWEEP_DIR DESKTOP_SCENE_SWEEP 'CATEGORY=N ...'
set -euo pipefail
node=$1 runner=$2 page=$3 cli=$4 pointer_ranges=$5 scene_dir=$6 scene_sweep=$7 scene_expect=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" sweep --steps 3600 | tail -n +2 | cut -d, -f2 > "$work/sweep.txt"
"$pointer_ranges" 512 512 > "$work/pointer-ranges.bin"
"$node" "$runner" --page "$page" --sweep "$work/sweep.txt" --pointer-ranges "$work/pointer-ranges.bin" \
  --cli "$cli" --work "$work" --scene-sweep "$scene_dir" --desktop-scene-sweep "$scene_sweep" \
  --scene-expect "$scene_expect"

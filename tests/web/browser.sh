#!/usr/bin/env bash
# Runs the page's tests in Chromium with references made by the desktop's
# own programs: browser.sh NODE BROWSER_TESTS_DIR PAGE_DIR DESKTOP_CLI POINTER_RANGES
#   SCENE_SWEEP_DIR DESKTOP_SCENE_SWEEP 'CATEGORY=P% ...' ONE_FILE [NODE --test OPTIONS...]
set -euo pipefail
node=$1 tests=$2 page=$3 cli=$4 pointer_ranges=$5 scene_dir=$6 scene_sweep=$7 scene_at_most=$8 one_file=$9
shift 9
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" sweep --steps 3600 | tail -n +2 | cut -d, -f2 > "$work/sweep.txt"
"$pointer_ranges" 512 512 > "$work/pointer-ranges.bin"
export EQUITIDE_PAGE=$page EQUITIDE_SWEEP=$work/sweep.txt EQUITIDE_POINTER_RANGES=$work/pointer-ranges.bin \
  EQUITIDE_CLI=$cli EQUITIDE_WORK=$work EQUITIDE_SCENE_SWEEP=$scene_dir EQUITIDE_DESKTOP_SCENE_SWEEP=$scene_sweep \
  EQUITIDE_SCENE_AT_MOST=$scene_at_most EQUITIDE_ONE_FILE=$one_file
"$node" --test "$@" "$tests/page.test.mjs" "$tests/sequences.test.mjs"

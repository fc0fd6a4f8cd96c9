#!/usr/bin/env bash
# The tool built elsewhere (a cross build, run through its launcher) against
# this machine's build, byte for byte: standard output, standard error and the
# exit status of each command of a table, and the pictures (PNG and SVG) that
# render writes.
# Usage: outputs-agree.sh REFERENCE_CLI CLI
set -uo pipefail
reference=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"

commands=(
  "range"
  "range --sun-degrees 0"
  "range --sun-angle 1.502"
  "range --sun-angle -3.14159"
  "profile"
  "profile --sun-degrees 45"
  "profile --sun-angle 2.5 --decimal-comma"
  "sweep --steps 3600"
  "sweep --steps 7 --decimal-comma"
  "trace --size 512x512"
  "trace --size 1920x1080 --sun-degrees 30"
  "trace --size 333x777 --sun-angle 1.502"
  "trace --size 0x0"
  "trace --size 7x3 --sun-degrees 200"
  # the outputs for worksheets: degrees, the Sun's mass, the print style and
  # the picture as vectors
  "range --sun-degrees 0 --solar-mass 1.99e30"
  "profile --sun-degrees 45 --solar-mass 0"
  "sweep --degrees --from 0 --to 180 --steps 180 --solar-mass 1.99e30"
  "trace --size 1024x768 --sun-degrees 30 --style print"
  "render --size 800x600 --sun-degrees 60 --style print --output @"
  "render --size 640x480 --sun-degrees 30 --format svg --output @"
  "render --size 640x480 --sun-degrees -100 --style print --format svg --output @"
  # the user's mistakes: the same line and status on both
  "range --sun-angle nan"
  "trace --size 16385x2"
  "render --size 8x8"
  "range --solar-mass -1"
  "sweep --from 1 --to 1"
)
# Sun angles beyond a turn, of every size and both signs: a C library that
# reduces them inexactly (the x87 unit's 66-bit pi) gave other ranges,
# profiles and pictures from 1e18 up, and nothing of the angle at 1e22.
for angle in 7 -10 1000.5 -123456.789 1e6 2.5e9 -3e15 1e18 -1e18 1e22 -1e22 1e300 1e308 -1e308 -1.7976931348623157e308; do
  commands+=("range --sun-angle $angle" "profile --sun-angle $angle" "trace --size 333x516 --sun-angle $angle"
             "render --size 64x48 --sun-angle $angle --output @")
done
# The pictures: sizes and Sun angles around the circle.
sizes=(512x512 800x600 333x516 64x48 1x1)
for i in $(seq 0 19); do
  commands+=("render --size ${sizes[i % 5]} --sun-degrees $((i * 18 - 171)) --output @")
done

for command in "${commands[@]}"; do
  read -r -a args <<<"$command"
  results=()
  for side in reference cli; do
    tool=${!side}
    side_args=("${args[@]//@/$work/$side.png}")
    rm -f "$work/$side.png"
    status=0
    "$tool" "${side_args[@]}" >"$work/$side.out" 2>"$work/$side.err" || status=$?
    results+=("$status")
  done
  [ "${results[0]}" = "${results[1]}" ] || fail "$command: exit status ${results[1]}, here ${results[0]}"
  cmp -s "$work/reference.out" "$work/cli.out" || fail "$command: standard output differs"
  cmp -s "$work/reference.err" "$work/cli.err" || fail "$command: standard error differs: $(head -c 200 "$work/cli.err")"
  if [[ $command == *@* ]]; then
    [ -s "$work/reference.png" ] || fail "$command: no picture here"
    cmp -s "$work/reference.png" "$work/cli.png" || fail "$command: the pictures differ"
  fi
done
finish "outputs agree: ${#commands[@]} commands"

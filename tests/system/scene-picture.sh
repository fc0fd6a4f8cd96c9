#!/usr/bin/env bash
# A picture of the README has the pixels of fresh renders; scripts/make-pictures
# makes them anew.
#   scene-picture.sh EQUITIDE-CLI COMMITTED-PNG
#       the picture is one render of the start-up scene at its size
#   scene-picture.sh EQUITIDE-CLI COMMITTED-PNG GAP DEGREES...
#       the picture is one render for each Sun angle in DEGREES, side by side
#       from the left, of equal size, with GAP transparent columns between them
set -uo pipefail
cli=$1
committed=$2
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
size=$(identify -format '%wx%h' "$committed") || { echo "FAIL: cannot read $committed"; exit 1; }
width=${size%x*}
height=${size#*x}

# same PNG LABEL: the two pictures have the same pixels (AE: the number of
# pixels that differ; compare exits 1 when some do).
same() {
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1)
  if [[ $diff != 0 ]]; then
    echo "FAIL: $committed differs from a fresh render ($3) in $diff pixels; run scripts/make-pictures"
    exit 1
  fi
}

if [ $# -eq 0 ]; then
  "$cli" render --size "$size" --output "$scratch/fresh.png" >/dev/null || { echo "FAIL: render failed"; exit 1; }
  same "$committed" "$scratch/fresh.png" "start-up scene at $size"
  echo "scene picture: $committed equals a fresh render at $size"
  exit 0
fi

gap=$1
shift
panels=$#
panel=$(((width - gap * (panels - 1)) / panels))
[ $((panel * panels + gap * (panels - 1))) = "$width" ] ||
  { echo "FAIL: $committed is $width wide, not $panels panels with gaps of $gap"; exit 1; }
x=0
for degrees in "$@"; do
  "$cli" render --size "${panel}x$height" --sun-degrees "$degrees" --output "$scratch/fresh.png" >/dev/null ||
    { echo "FAIL: render failed"; exit 1; }
  # The panel's pixels without the alpha channel that the gaps need.
  convert "$committed" -crop "${panel}x$height+$x+0" +repage -alpha off "$scratch/panel.png"
  same "$scratch/panel.png" "$scratch/fresh.png" "Sun at $degrees degrees, ${panel}x$height at column $x"
  if [ "$x" -gt 0 ]; then
    opaque=$(convert "$committed" -crop "${gap}x$height+$((x - gap))+0" +repage -alpha extract -format '%[fx:maxima]' info:)
    [ "$opaque" = 0 ] || { echo "FAIL: the gap before column $x of $committed is not transparent"; exit 1; }
  fi
  x=$((x + panel + gap))
done
echo "scene picture: $committed equals fresh renders at $*"

#!/usr/bin/env bash
# The README's picture docs/scene.png has the pixels of a fresh render of the
# start-up scene at its size; scripts/make-pictures makes it anew.
#   scene-picture.sh EQUITIDE-CLI COMMITTED-PNG
set -uo pipefail
cli=$1
committed=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
size=$(identify -format '%wx%h' "$committed") || { echo "FAIL: cannot read $committed"; exit 1; }
"$cli" render --size "$size" --output "$scratch/fresh.png" >/dev/null || { echo "FAIL: render failed"; exit 1; }
# AE: the number of pixels that differ; compare exits 1 when some do.
diff=$(compare -metric AE "$committed" "$scratch/fresh.png" null: 2>&1)
if [[ $diff != 0 ]]; then
  echo "FAIL: $committed differs from a fresh render at $size in $diff pixels; run scripts/make-pictures"
  exit 1
fi
echo "scene picture: $committed equals a fresh render at $size"

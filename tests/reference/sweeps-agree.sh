#!/usr/bin/env bash
# Runs a build of the sweep program and compares what it prints with the
# reference build, with the reference's comparison options (--exact, or
# --at-most CATEGORY=P%...): sweeps-agree.sh REFERENCE OPTION... -- COMMAND...
set -euo pipefail
reference=$1
shift
options=()
while [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" > "$out"
"$reference" --compare "$out" "${options[@]}"

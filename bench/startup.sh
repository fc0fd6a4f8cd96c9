#!/usr/bin/env bash
# Start-up time as a user sees it: from launching equitide under Xvfb until
# its window's title reads "Tidenhub: 174 mm", the first scene drawn and the
# caption set. The X server's own note of the title change is what counts;
# title-probe waits for it (xdotool search --sync looks only every half
# second, too coarse for this).
# Usage: bench/startup.sh [BUILD-DIR] [RUNS]; prints every run and the median.
set -euo pipefail
build=${1:-build/release}
runs=${2:-15}
n=97
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

times=()
for run in $(seq "$runs"); do
  ms=$("$build/bench/title-probe" "Tidenhub: 174 mm" "$build/app/equitide" 2>/dev/null)
  times+=("$ms")
  echo "run $run: $ms ms"
done
printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print "median: " a[int((NR+1)/2)] " ms over " NR " runs"}'

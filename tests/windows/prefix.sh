#!/usr/bin/env bash
# Makes the Windows tests' wine prefix afresh: prefix.sh WINE-RUN PREFIX.
# wine makes a prefix at its first start and says so on standard error; made
# here once, the tests see only what the programs print.
set -euo pipefail
run=$1 prefix=$2
# wine's server and services outlive this script: they must not hold any
# descriptor of the caller's but the three standard ones, or the caller
# (CTest) waits for them to end.
for fd in /proc/$$/fd/*; do
  n=${fd##*/}
  ((n > 2)) && eval "exec $n>&-" 2>/dev/null
done
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix
start=$(date +%s.%N)
"$run" wineboot --init >/dev/null 2>&1 || true
wineserver -w
# One server for all the tests, kept until wine_prefix_end stops it: a
# server started by a test's program would hold that test's output open, and
# CTest would wait for it until the last of them ended.
wineserver -p </dev/null >/dev/null 2>&1
# And wine's services (services.exe and those it starts) under it now, for
# the same reason: the first program of a test would start them otherwise.
"$run" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
[ -f "$prefix/system.reg" ] || { echo "wine made no prefix in $prefix" >&2; exit 1; }
echo "wine prefix made in $(awk -v a="$start" -v b="$(date +%s.%N)" "BEGIN { printf \"%.1f\", b - a }") s: $(du -sh "$prefix" | cut -f1)"

#!/usr/bin/env bash
# scripts/start on a minimal Debian 12 (debootstrap --variant=minbase): it
# installs only its own set of packages, builds the programs and starts the
# window (here on Qt's offscreen platform, since the root has no display).
# Prints the packages and space that the set took. Needs root and Debian's
# archive; exits 77 (skipped) without root or debootstrap.
# Usage: minimal-root.sh SOURCE_TREE
set -euo pipefail
source_tree=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "minimal-root: skipped: needs root"; exit 77; }
command -v debootstrap >/dev/null || { echo "minimal-root: skipped: no debootstrap"; exit 77; }
root=$(mktemp -d /var/tmp/equitide-minimal-root.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
fail() {
  echo "minimal-root: $*" >&2
  exit 1
}
source "$(dirname "$0")/../support/wait.sh"

mirror=$(sed -n 's|^URIs: *\(http[^ ]*/debian\)$|\1|p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}" >"$root.log" 2>&1 ||
  { tail -n 20 "$root.log" >&2; rm -f "$root.log"; fail "debootstrap failed"; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
before=$(chroot "$root" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { print s }')
count_before=$(chroot "$root" dpkg-query -W -f='.\n' | wc -l)

# The source as a user gets it: the commit, without the build folders.
mkdir "$root/src"
git -C "$source_tree" archive --format=tar HEAD | tar -x -C "$root/src"
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
  bash -c 'cd /src && exec scripts/start' >"$root/start.log" 2>&1 &
start=$!
# Installing and building take minutes; then scripts/start becomes the window.
# The wait ends as soon as it has; its limit of an hour only guards against
# a hang.
is_window() { [ "$(readlink "/proc/$start/exe" 2>/dev/null)" = "$root/src/build/release/app/equitide" ]; }
if ! wait_limit=3600 wait_until while_running "$start" is_window; then
  kill "$start" 2>/dev/null || true
  tail -n 30 "$root/start.log" >&2
  fail "scripts/start did not become the window"
fi
# Started, the window waits for events: its process sleeps, and its
# processor time stands still from one look to the next a second later. One
# that is still starting up works or reads instead; one that fails ends.
window_waits() {
  local before after
  before=$(awk '{ print $3, $14 + $15 }' "/proc/$start/stat" 2>/dev/null) || return 2
  sleep 1
  after=$(awk '{ print $3, $14 + $15 }' "/proc/$start/stat" 2>/dev/null) || return 2
  [ "${before#* }" = "${after#* }" ] && [ "${after% *}" = S ]
}
wait_until while_running "$start" window_waits || {
  tail -n 30 "$root/start.log" >&2
  ended "$start" && fail "the window ended by itself"
  fail "the window never settled to wait for events"
}
kill -0 "$start" 2>/dev/null || { tail -n 30 "$root/start.log" >&2; fail "the window ended by itself"; }
kill "$start"
wait "$start" 2>/dev/null || true
after=$(chroot "$root" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { print s }')
count_after=$(chroot "$root" dpkg-query -W -f='.\n' | wc -l)
[ -x "$root/src/build/release/app/equitide" ] || fail "no build/release/app/equitide"
[ ! -e "$root/src/build/release/tests" ] || fail "the tests were built too"
echo "minimal-root: passed: scripts/start installed $((count_after - count_before)) packages," \
  "$(( (after - before) / 1024 )) MB, built the programs alone and started the window"

#!/usr/bin/env bash
# A cross build's Debian package: cpack builds it for its architecture,
# lintian finds no errors in it, and its programs, unpacked into a folder,
# run under the emulator with the libraries of that architecture that
# multiarch put on this machine: the tool draws the same bytes as this
# machine's, and the window shows its start-up picture in an X server of its
# own and ends with status 0 when closed.
# Usage: cross-package.sh CPACK CPACK_CONFIG ARCHITECTURE EMULATOR REFERENCE_CLI XCLOSE PICTURE_CHECK
set -euo pipefail
cpack=$1 config=$2 arch=$3 emulator=$4 reference=$5 xclose=$6 check=$7
package=equitide
tag=cross-package
workdir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/xvfb.sh"

# The limits on cpack, lintian and the tool only guard against a hang.
timeout 300 "$cpack" --config "$config" -B "$workdir/cpack" >"$workdir/cpack.log" 2>&1 || {
  cat "$workdir/cpack.log" >&2
  fail "cpack failed"
}
debs=("$workdir"/cpack/"$package"_*_"$arch".deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single ${package}_*_$arch.deb: $(ls "$workdir/cpack")"
deb=${debs[0]}
echo "$tag: built $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package's architecture is $(dpkg-deb -f "$deb" Architecture)"
# Its libraries by the names of that architecture's packages.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6gui6* && $depends == *libc6* && $depends == *zlib1g* ]] ||
  fail "the dependencies name no Qt, C library or zlib: $depends"

mkdir "$workdir/unpacked"
dpkg-deb -x "$deb" "$workdir/unpacked"
bin=$workdir/unpacked/usr/bin
for program in equitide equitide-cli; do
  header=$(readelf -h "$bin/$program") || fail "readelf cannot read $program"
  grep -q 'Machine:.*AArch64' <<<"$header" || fail "$program is not an AArch64 program: $(grep Machine <<<"$header")"
  sections=$(readelf -S -W "$bin/$program") || fail "readelf cannot read the sections of $program"
  ! grep -q ' \.comment ' <<<"$sections" || fail "$program keeps its .comment section"
done

lintian_status=0
timeout 300 lintian --fail-on error "$deb" >"$workdir/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$workdir/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors (status $lintian_status)"

# The unpacked tool against this machine's.
range=$(timeout "$wait_limit" "$emulator" "$bin/equitide-cli" range) || fail "the unpacked equitide-cli range failed"
[ "$range" = "Tidenhub: 174 mm" ] || fail "the unpacked equitide-cli range printed '$range'"
timeout "$wait_limit" "$emulator" "$bin/equitide-cli" render --size 640x480 --sun-degrees 33 --output "$workdir/cross.png" >/dev/null ||
  fail "the unpacked equitide-cli render failed"
"$reference" render --size 640x480 --sun-degrees 33 --output "$workdir/here.png" >/dev/null ||
  fail "this machine's equitide-cli render failed"
cmp -s "$workdir/cross.png" "$workdir/here.png" || fail "the unpacked tool's picture differs from this machine's"

# The unpacked window program in an X server of its own.
start_xvfb 1024x768x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
start_up_and_close "the unpacked equitide" "$check" "$xclose" "$emulator" "$bin/equitide"
echo "$tag: passed: built for $arch, lintian clean of errors, the unpacked programs ran under $(basename "$emulator")"

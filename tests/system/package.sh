#!/usr/bin/env bash
# The Debian package: cpack builds it from the install tree, lintian finds no
# errors in it, and its programs run from the unpacked package (the tool's
# range; the window in an X server of its own to its start-up picture).
# With EQUITIDE_TEST_INSTALL=1 (CI sets it) the package is also installed
# into this machine with apt-get, run from /usr/bin and purged again, and
# nothing the package alone owned may be left; without it the test changes
# nothing outside its own folder, as a build chroot or a developer's machine
# expects. Installing needs root or password-free sudo.
# Usage: package.sh CPACK CPACK_CONFIG XCLOSE PICTURE_CHECK
set -euo pipefail
cpack=$1
config=$2
xclose=$3
check=$4
package=equitide

install=""
case ${EQUITIDE_TEST_INSTALL:-} in
  "" | 0) ;;
  1) install=yes ;;
  *) echo "package: EQUITIDE_TEST_INSTALL is '$EQUITIDE_TEST_INSTALL'; set it to 1 or leave it unset" >&2; exit 1 ;;
esac

sudo=()
if [ -n "$install" ] && [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || {
    echo "package: EQUITIDE_TEST_INSTALL=1 asks to install the package, which needs root or password-free sudo" >&2
    exit 1
  }
  sudo=(sudo -n)
fi
# apt-get without questions, waiting for the package database's lock when
# another apt-get holds it.
apt() {
  timeout 300 "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -qq "$@"
}
installed() {
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed$'
}
# The test purges what it installed; it must not take away a copy the
# machine's owner installed.
if [ -n "$install" ] && installed; then
  echo "package: $package is installed on this machine already; the test would purge it" >&2
  exit 1
fi

workdir=$(mktemp -d)
# apt-get reads the package as its own unprivileged user.
chmod 755 "$workdir"
pids=()
we_installed=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$we_installed" ]; then
    echo "package: purging $package after a failure" >&2
    apt purge "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

tag=package
source "$(dirname "$0")/../support/xvfb.sh"

# Built in a folder of its own, so that the test never clashes with a
# developer's cpack in the build folder.
timeout 300 "$cpack" --config "$config" -B "$workdir/cpack" >"$workdir/cpack.log" 2>&1 || {
  cat "$workdir/cpack.log" >&2
  fail "cpack failed"
}
debs=("$workdir"/cpack/"$package"_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single ${package}_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "package: built $(basename "$deb")"

# What Debian's tools would make of it: the programs stripped of the
# compiler's .comment section, the licence in the copyright file, the README
# in the documentation folder, and the Wayland plugin only recommended.
mkdir "$workdir/unpacked"
dpkg-deb -x "$deb" "$workdir/unpacked"
for program in equitide equitide-cli; do
  sections=$(readelf -S -W "$workdir/unpacked/usr/bin/$program") || fail "readelf cannot read $program"
  grep -q ' \.text ' <<<"$sections" || fail "readelf shows no .text in $program"
  ! grep -q ' \.comment ' <<<"$sections" || fail "$program keeps its .comment section"
done
grep -q '^License: Expat$' "$workdir/unpacked/usr/share/doc/$package/copyright" ||
  fail "the copyright file names no Expat (MIT) licence"
# The README, to whose "Reporting a fault" the tool's --help points, compressed
# as Debian's tools compress documents.
readme=$workdir/unpacked/usr/share/doc/$package/README.md.gz
[ -f "$readme" ] || fail "the package has no /usr/share/doc/$package/README.md.gz"
zcat "$readme" | grep -qx '## Reporting a fault' || fail "the package's README has no section 'Reporting a fault'"
notes=$workdir/unpacked/usr/share/doc/$package/Hinweise-fuer-Lehrkraefte.md.gz
zcat "$notes" 2>/dev/null | grep -q '^# equitide im Unterricht' || fail "the package has no teachers' notes in $notes"
"$workdir/unpacked/usr/bin/equitide-cli" --help | grep -q '"Reporting a fault" in equitide.s README' ||
  fail "equitide-cli --help no longer points to the README's 'Reporting a fault'"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $depends != *qt6-wayland* && $recommends == *qt6-wayland* ]] ||
  fail "qt6-wayland should be recommended, not a dependency (Depends: $depends; Recommends: $recommends)"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "The equitide developers <developers@equitide.org>" ] ||
  fail "the maintainer is '$(dpkg-deb -f "$deb" Maintainer)'"

# lintian's findings are printed; errors fail the test.
lintian_status=0
timeout 300 lintian --fail-on error "$deb" >"$workdir/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$workdir/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors (status $lintian_status)"

# The programs as the package holds them, before anything is installed.
unpacked_range=$(timeout 60 "$workdir/unpacked/usr/bin/equitide-cli" range) ||
  fail "the unpacked equitide-cli range failed"
[ "$unpacked_range" = "Tidenhub: 174 mm" ] || fail "the unpacked equitide-cli range printed '$unpacked_range'"

# The window, in an X server of our own.
start_xvfb 1024x768x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
start_up_and_close "the unpacked equitide" "$check" "$xclose" "$workdir/unpacked/usr/bin/equitide"

if [ -z "$install" ]; then
  echo "package: passed: built, lintian clean of errors, the unpacked programs ran; not installed (EQUITIDE_TEST_INSTALL=1 installs and purges it)"
  exit 0
fi

we_installed=yes
apt install --no-install-recommends "$deb" >"$workdir/apt.log" 2>&1 || {
  cat "$workdir/apt.log" >&2
  fail "apt-get install failed"
}
installed || fail "$package is not installed after apt-get install"
mapfile -t owned < <(dpkg-query -L "$package" | grep -v '^/\.$')
[ ${#owned[@]} -gt 0 ] || fail "dpkg lists no files of $package"
for f in /usr/bin/equitide /usr/bin/equitide-cli /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.Debian.gz \
  /usr/share/doc/$package/README.md.gz; do
  printf '%s\n' "${owned[@]}" | grep -qxF "$f" || fail "the package has no $f"
done

# The tool, from where the package put it.
range=$(timeout "$wait_limit" /usr/bin/equitide-cli range) || fail "/usr/bin/equitide-cli range failed"
[ "$range" = "Tidenhub: 174 mm" ] || fail "/usr/bin/equitide-cli range printed '$range'"

# The installed window program, in the same X server.
start_up_and_close /usr/bin/equitide "$check" "$xclose" /usr/bin/equitide

# Which of its paths the package alone owns: dpkg -S names every package
# that lists a path (folders such as /usr/bin are shared).
mapfile -t exclusive < <(dpkg-query -S "${owned[@]}" 2>/dev/null |
  awk -v pkg="$package" '!/^diversion / { i = index($0, ": "); if (substr($0, 1, i - 1) == pkg) print substr($0, i + 2) }')
[ ${#exclusive[@]} -gt 0 ] || fail "no path is owned by $package alone"

apt purge "$package" >"$workdir/apt.log" 2>&1 || {
  cat "$workdir/apt.log" >&2
  fail "apt-get purge failed"
}
we_installed=""
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
case $status in
  "" | *" not-installed") ;;
  *) fail "$package is still '$status' after the purge" ;;
esac
left=()
for f in "${exclusive[@]}"; do
  [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done
[ ${#left[@]} = 0 ] || fail "left after the purge: ${left[*]}"
echo "package: passed: built, lintian clean of errors, installed, ran, purged (${#exclusive[@]} paths of its own gone)"

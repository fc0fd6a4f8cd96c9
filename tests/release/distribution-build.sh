#!/usr/bin/env bash
# The source archive that scripts/make-release makes, built as a Debian
# package's build makes it: unpacked into a fresh folder (no .git), CMake's
# default generator, the build type None with the flags of dpkg-buildflags,
# every target in parallel, then the whole of its ctest in parallel, without
# presets. CI runs it after the suite.
# Usage: distribution-build.sh SOURCE_TREE
set -euo pipefail
tree=$(cd "$1" && pwd)
git -C "$tree" rev-parse HEAD >/dev/null 2>&1 || { echo "distribution-build: $tree is not a git checkout" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tree/scripts/make-release" --source-only "$work"
archives=("$work"/equitide-*.tar.gz)
[ ${#archives[@]} = 1 ] && [ -f "${archives[0]}" ] || { echo "distribution-build: no single archive: ${archives[*]}" >&2; exit 1; }
mkdir "$work/unpacked"
tar -xzf "${archives[0]}" -C "$work/unpacked"
cd "$work/unpacked"/equitide-*
[ ! -e .git ] || { echo "distribution-build: the archive holds a .git" >&2; exit 1; }

# As debhelper's cmake build system passes them: the preprocessor's flags go
# with the compiler's.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
jobs=$(nproc)
log() { echo "distribution-build: $*"; }
log "CXXFLAGS=$CXXFLAGS"
log "LDFLAGS=$LDFLAGS"
cmake -S . -B build -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' build/CMakeCache.txt ||
  { echo "distribution-build: the default generator is not Unix Makefiles: $(grep '^CMAKE_GENERATOR:' build/CMakeCache.txt)" >&2; exit 1; }
cmake --build build -j"$jobs" >"$work/build.log" 2>&1 || { grep -E 'rror|No rule' "$work/build.log" | head -n 40 >&2; tail -n 20 "$work/build.log" >&2; exit 1; }
log "built with make -j$jobs"
# The package test installs nothing here: the suite around this one did.
(unset EQUITIDE_TEST_INSTALL; ctest --test-dir build -j"$jobs" --output-on-failure) >"$work/test.log" 2>&1 ||
  { grep -v ' Passed ' "$work/test.log" | tail -n 80 >&2; exit 1; }
log "$(grep -E 'tests passed' "$work/test.log")"
grep -E 'Not Run|Skipped' "$work/test.log" || true

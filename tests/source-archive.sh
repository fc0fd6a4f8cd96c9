#!/usr/bin/env bash
# The source archive that scripts/make-release makes, unpacked into a fresh
# folder, configures, builds and passes its tests with the release preset
# (those that install packages, need a window system of their own or take
# long are left to the suite around this one).
# Usage: source-archive.sh SOURCE_TREE
set -euo pipefail
tree=$(cd "$1" && pwd)
git -C "$tree" rev-parse HEAD >/dev/null 2>&1 || { echo "source-archive: skipped: not a git checkout"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tree/scripts/make-release" --source-only "$work"
archives=("$work"/equitide-*.tar.gz)
[ ${#archives[@]} = 1 ] && [ -f "${archives[0]}" ] || { echo "source-archive: no single archive: ${archives[*]}" >&2; exit 1; }
mkdir "$work/unpacked"
tar -xzf "${archives[0]}" -C "$work/unpacked"
cd "$work/unpacked"/equitide-*
[ ! -e .git ] || { echo "source-archive: the archive holds a .git" >&2; exit 1; }
cmake --preset release >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build --preset release >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }
ctest --preset release -E 'debian_package|end_to_end|wayland|display_lost|Soak|valgrind|source_archive' \
  >"$work/test.log" 2>&1 || { grep -v ' Passed ' "$work/test.log" | tail -n 40 >&2; exit 1; }
echo "source-archive: $(grep -E 'tests passed' "$work/test.log")"

#!/usr/bin/env bash
# The release files are the same bytes from the same commit: after
# scripts/make-release has made FOLDER, the commit is cloned afresh into a
# folder of another name and length and scripts/make-release runs there
# again, later, in another time zone and locale and under another umask;
# every checksum of SHA256SUMS must agree with FOLDER's. For each file that
# differs, diffoscope (when installed) says where and why. CI runs it after
# its release step.
# Usage: reproducible-release.sh FOLDER
set -euo pipefail
first=$(cd "$1" && pwd)
tree=$(cd "$(dirname "$0")/../.." && pwd)
tag=reproducible-release
fail() {
  echo "$tag: FAIL: $*" >&2
  exit 1
}
[ -s "$first/SHA256SUMS" ] || fail "no SHA256SUMS in $first: run scripts/make-release $1 first"
git -C "$tree" rev-parse HEAD >/dev/null 2>&1 || fail "$tree is not a git checkout"
# The first run built the work tree, the second builds the commit: they
# are the same only when the tree holds no change.
if [ -n "$(git -C "$tree" status --porcelain --untracked-files=no)" ]; then
  fail "the work tree has changes that are not committed; the fresh clone would build without them"
fi
commit=$(git -C "$tree" rev-parse HEAD)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/another-folder-for-the-second-build/equitide-again
second=$work/files

# A second at least after the first run's newest file, so that no time of
# the build can agree by chance.
newest=$(find "$first" -type f -printf '%T@\n' | sort -n | tail -n 1)
while [ "$(date +%s)" -le "${newest%.*}" ]; do sleep 1; done

echo "$tag: building $commit again in a fresh clone, in $clone"
(
  # The clone's files with other modes than the first tree's.
  umask 077
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8
  git clone -q --no-checkout "$tree" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  "$clone/scripts/make-release" "$second"
) >"$work/make-release.log" 2>&1 || {
  tail -n 40 "$work/make-release.log" >&2
  fail "the second scripts/make-release failed"
}

if cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  echo "$tag: passed: the same $(wc -l <"$first/SHA256SUMS") files, byte for byte, from two folders at two times:"
  sed 's/^/  /' "$first/SHA256SUMS"
  exit 0
fi
echo "$tag: the two runs' checksums differ:" >&2
diff "$first/SHA256SUMS" "$second/SHA256SUMS" >&2 || true
mapfile -t names < <(cat "$first/SHA256SUMS" "$second/SHA256SUMS" | awk '{ print $2 }' | sort -u)
for name in "${names[@]}"; do
  if [ ! -f "$first/$name" ] || [ ! -f "$second/$name" ]; then
    echo "$tag: $name is made by one run only" >&2
  elif ! cmp -s "$first/$name" "$second/$name"; then
    if command -v diffoscope >/dev/null; then
      echo "$tag: diffoscope $name (the first 200 lines):" >&2
      timeout 600 diffoscope --no-progress --text - "$first/$name" "$second/$name" 2>&1 | head -n 200 >&2 || true
    else
      echo "$tag: $name differs (install diffoscope to see where: scripts/install-deps release)" >&2
    fi
  fi
done
fail "the same commit gave different release files"

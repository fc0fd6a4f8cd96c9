#!/usr/bin/env bash
# What is Windows' own in equitide-cli, under wine: PNG bytes on standard
# output unchanged (no line feed made CR LF), the tables' line ends, a file
# replaced in one step with nothing left beside it, a read-only file, a
# folder, a missing folder, a path through a file and a name part longer than
# 255 characters refused with the POSIX build's words, the NUL
# device, names with backslashes, a drive letter and characters beyond
# ASCII.
# Usage: cli.sh CLI REFERENCE_CLI
set -uo pipefail
cli=$1 reference=$2
source "$(dirname "$0")/../support/checks.sh"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# wine sees this machine's root as drive Z:.
win() { printf 'Z:%s' "${1//\//\\}"; }

"$reference" render --size 333x216 --sun-degrees 40 --output "$work/expected.png" >/dev/null
"$cli" render --size 333x216 --sun-degrees 40 --output - >"$work/stdout.png" 2>"$work/caption" ||
  fail "render --output - failed"
cmp -s "$work/stdout.png" "$work/expected.png" || fail "the PNG on standard output differs from this machine's"
[ "$(cat "$work/caption")" = "$("$reference" range --sun-degrees 40)" ] || fail "the caption on standard error: $(cat "$work/caption")"
"$cli" profile | grep -q $'\r' && fail "the profile's lines end in CR LF"

# Replaced in one step: the new picture, the folder holding nothing else.
mkdir "$work/folder"
printf 'old' >"$work/folder/scene.png"
"$cli" render --size 333x216 --sun-degrees 40 --output "$(win "$work/folder/scene.png")" >/dev/null ||
  fail "render into an existing file failed"
cmp -s "$work/folder/scene.png" "$work/expected.png" || fail "the replaced file is not the picture"
[ "$(ls -A "$work/folder")" = scene.png ] || fail "left in the folder: $(ls -A "$work/folder")"
# A plain file, not hidden: wine keeps Windows' attributes in user.DOSATTRIB.
python3 -c 'import os, sys
try:
    v = os.getxattr(sys.argv[1], "user.DOSATTRIB")
except OSError:
    sys.exit(0)
sys.exit(1 if int(v.split(b"\0")[0], 0) & 0x6 else 0)' "$work/folder/scene.png" ||
  fail "the picture is hidden or a system file"

# The messages and statuses of the POSIX build.
expect_refusal() {
  local name=$1 reason=$2 shown=${3:-$1} out status=0
  out=$("$cli" render --size 8x8 --output "$name" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$name: status $status"
  [ "$out" = "equitide-cli: cannot write $shown: $reason" ] || fail "$name: '$out'"
}
expect_refusal "$(win "$work/folder")" "Is a directory"
expect_refusal "$(win "$work/missing/scene.png")" "No such file or directory"
expect_refusal "$(win "$work/missing")\\" "Is a directory"
expect_refusal "$(win "$work/folder/scene.png")\\x.png" "Not a directory"
long=$(printf 'n%.0s' $(seq 300))
expect_refusal "$(win "$work/$long.png")" "File name too long"
# A read-only file, as a user other than root (wine lets root replace it,
# as Linux does): in a prefix of that user's own, as wine wants.
printf 'kept' >"$work/read-only.png"
chmod a-w "$work/read-only.png"
as_user=()
if [ "$(id -u)" = 0 ]; then
  mkdir "$work/home"
  chown nobody "$work/home" "$work/read-only.png"
  chmod 777 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home" WINEPREFIX="$work/home/prefix")
fi
out=$("${as_user[@]}" "$cli" render --size 8x8 --output "$(win "$work/read-only.png")" 2>&1 | grep -v '^wine: ')
[ "$out" = "equitide-cli: cannot write $(win "$work/read-only.png"): Permission denied" ] || fail "read-only file: '$out'"
[ "$(cat "$work/read-only.png")" = kept ] || fail "the read-only file was changed"
[ -z "$(ls -A "$work" | grep -v -e expected.png -e stdout.png -e caption -e folder -e read-only.png -e home)" ] ||
  fail "left behind: $(ls -A "$work")"

# The NUL device takes the picture and keeps nothing.
"$cli" render --size 8x8 --output NUL >/dev/null || fail "render --output NUL failed"

# Names as Windows users write them, and beyond ASCII.
mkdir -p "$work/folder/sub"
(cd "$work/folder" && "$cli" render --size 8x8 --output 'sub\..\Grüße.png' >/dev/null) || fail "a relative name with backslashes failed"
[ -s "$work/folder/Grüße.png" ] || fail "no Grüße.png: $(ls "$work/folder")"
finish "equitide-cli on Windows: binary standard output, LF tables, files replaced whole, refusals as on POSIX"

#!/usr/bin/env bash
# The desktop icons are the window's built-in icon: the committed SVG is what
# scripts/xpm-to-svg makes of MAINICON.xpm, the sizes that are multiples of
# 32 have exactly the XPM's pixels, each scaled up to a square, and the other
# sizes are that SVG drawn at their size. Also xpm-to-svg's own answers to
# broken XPMs.
#   icons.sh RESOURCES-FOLDER XPM-TO-SVG
set -uo pipefail
resources=$1
xpm_to_svg=$2
icons=$resources/icons
xpm=$resources/MAINICON.xpm

source "$(dirname "$0")/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! "$xpm_to_svg" "$xpm" >"$scratch/fresh.svg"; then
  fail "xpm-to-svg failed on $xpm"
elif ! cmp -s "$scratch/fresh.svg" "$icons/scalable.svg"; then
  fail "icons/scalable.svg is not what xpm-to-svg makes of MAINICON.xpm; run scripts/make-icons"
fi

# Pixels that differ between two pictures, counting transparency; "size"
# when their sizes differ.
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x$size.png
  [[ -f $png ]] || { fail "no $png"; continue; }
  got=$(identify -format '%wx%h' "$png" 2>&1)
  [[ $got == "${size}x$size" ]] || { fail "$png is $got"; continue; }
  if ((size % 32 == 0)); then
    convert "$xpm" -filter point -resize "${size}x$size" "PNG32:$scratch/xpm-$size.png"
    diff=$(differing "$scratch/xpm-$size.png" "$png")
    [[ $diff == 0 ]] || fail "$png differs from MAINICON.xpm scaled to $size in $diff pixels"
  elif command -v rsvg-convert >/dev/null; then
    rsvg-convert --width "$size" --height "$size" --output "$scratch/svg-$size.png" "$icons/scalable.svg"
    # Another librsvg may smooth edges a little differently.
    diff=$(compare -metric AE -fuzz 3% "$scratch/svg-$size.png" "$png" null: 2>&1 || true)
    [[ $diff == 0 ]] || fail "$png differs from scalable.svg drawn at $size in $diff pixels; run scripts/make-icons"
  else
    echo "note: no rsvg-convert, $png not compared with the SVG"
  fi
done

# name | XPM text | what xpm-to-svg must say
broken=(
  "not an XPM|hello|not an XPM"
  "two characters a pixel|\"2 1 1 2\",\"aa c #000000\",\"aaaa\"|one character per pixel"
  "a row too short|\"2 2 1 1\",\"a c #000000\",\"aa\",\"a\"|row 1 has 1 pixels, expected 2"
  "a row missing|\"2 2 1 1\",\"a c #000000\",\"aa\"|expected 1 colours and 2 rows"
  "a colour without a value|\"1 1 1 1\",\"a s name\",\"a\"|colour line without a c value"
)
for entry in "${broken[@]}"; do
  IFS='|' read -r name text message <<<"$entry"
  tr ',' '\n' <<<"$text" >"$scratch/broken.xpm"
  if output=$("$xpm_to_svg" "$scratch/broken.xpm" 2>&1); then
    fail "$name: xpm-to-svg succeeded"
  elif [[ $output != *"$message"* ]]; then
    fail "$name: xpm-to-svg said '$output', expected '$message'"
  fi
done

# A two-colour picture with a transparent pixel, as an SVG of its own.
printf '%s\n' '"3 2 3 1"' '"  c None"' '"r c #FF0000"' '"b c #0000FF"' '"rr "' '"b r"' >"$scratch/small.xpm"
expected='<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2" viewBox="0 0 3 2">
  <path fill="#FF0000" d="M0 0h2v1h-2zM2 1h1v1h-1z"/>
  <path fill="#0000FF" d="M0 1h1v1h-1z"/>
</svg>'
got=$("$xpm_to_svg" "$scratch/small.xpm" 2>&1)
[[ $got == "$expected" ]] || fail "small XPM: got"$'\n'"$got"

finish "icons: all sizes of one design with MAINICON.xpm"

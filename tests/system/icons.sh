#!/usr/bin/env bash
# The desktop icons: up to 32 pixels the window's built-in icon in its own
# pixels (32 x 32 exactly MAINICON.xpm's, the smaller sizes the XPM's squares
# drawn at their size), from 48 pixels on the scalable SVG, a drawing of the
# same design in shapes, drawn at each size: no enlargement of the 32 x 32
# picture. Also xpm-to-svg's own answers to broken XPMs.
#   icons.sh RESOURCES-FOLDER XPM-TO-SVG
set -uo pipefail
resources=$1
xpm_to_svg=$2
icons=$resources/icons
xpm=$resources/MAINICON.xpm
source "$(dirname "$0")/../support/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$xpm_to_svg" "$xpm" >"$scratch/pixels.svg" || fail "xpm-to-svg failed on $xpm"
# Pixels that differ between two pictures, counting transparency; "size"
# when their sizes differ.
differing() {
  compare -metric AE "$@" null: 2>&1 || true
}
# The share, in per cent, of the picture's blocks of size/32 pixels that hold
# more than one colour: none in an enlargement of a 32 x 32 picture.
mixed_blocks() {
  local png=$1 size=$2
  convert "$png" txt:- | awk -v block=$((size / 32)) '
    NR > 1 { split($1, at, /[,:]/); key = int(at[1] / block) "," int(at[2] / block)
             if (!(key in first)) first[key] = $3; else if (first[key] != $3) mixed[key] = 1 }
    END { n = 0; for (k in mixed) ++n; t = 0; for (k in first) ++t; print int(100 * n / t) }'
}
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x$size.png
  [[ -f $png ]] || { fail "no $png"; continue; }
  got=$(identify -format '%wx%h' "$png" 2>&1)
  [[ $got == "${size}x$size" ]] || { fail "$png is $got"; continue; }
  if ((size == 32)); then
    convert "$xpm" "PNG32:$scratch/xpm-32.png"
    diff=$(differing "$scratch/xpm-32.png" "$png")
    [[ $diff == 0 ]] || fail "$png differs from MAINICON.xpm in $diff pixels"
  fi
  if ! command -v rsvg-convert >/dev/null; then
    echo "note: no rsvg-convert, $png not compared with its SVG"
  elif ((size <= 32)); then
    rsvg-convert --width "$size" --height "$size" --output "$scratch/svg-$size.png" "$scratch/pixels.svg"
    # Another librsvg may smooth edges a little differently.
    diff=$(differing -fuzz 3% "$scratch/svg-$size.png" "$png")
    [[ $diff == 0 ]] || fail "$png differs from MAINICON.xpm's squares drawn at $size in $diff pixels; run scripts/make-icons"
  else
    rsvg-convert --width "$size" --height "$size" --output "$scratch/svg-$size.png" "$icons/scalable.svg"
    diff=$(differing -fuzz 3% "$scratch/svg-$size.png" "$png")
    [[ $diff == 0 ]] || fail "$png differs from scalable.svg drawn at $size in $diff pixels; run scripts/make-icons"
    if ((size % 32 == 0)); then
      share=$(mixed_blocks "$png" "$size")
      ((share >= 10)) || fail "$png is an enlargement of a 32 x 32 picture: only $share % of its blocks hold two colours"
    fi
    # And it is the design: it agrees with the 32 x 32 picture made large
    # in most of its pixels.
    convert "$xpm" -filter point -resize "${size}x$size" "PNG32:$scratch/xpm-$size.png"
    diff=$(differing -fuzz 10% "$scratch/xpm-$size.png" "$png")
    ((diff * 100 < size * size * 15)) || fail "$png differs from MAINICON.xpm's design in $diff of $((size * size)) pixels"
  fi
done
# The scalable icon is a drawing of shapes, not of the XPM's squares.
grep -q '<ellipse' "$icons/scalable.svg" || fail "scalable.svg draws no shapes"
! cmp -s "$scratch/pixels.svg" "$icons/scalable.svg" || fail "scalable.svg is MAINICON.xpm's squares"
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

# The Windows icon holds the 16, 32, 48 and 256 pixel pictures, as they are.
ico=$icons/equitide.ico
mkdir "$scratch/ico"
"$(dirname "$xpm_to_svg")/png-to-ico" "$scratch/ico/expected.ico" "$icons/16x16.png" "$icons/32x32.png" \
  "$icons/48x48.png" "$icons/256x256.png" || fail "png-to-ico failed"
cmp -s "$scratch/ico/expected.ico" "$ico" || fail "$ico is not the 16, 32, 48 and 256 pixel PNGs (scripts/make-icons)"
[[ $(identify -format '%wx%h ' "$ico" 2>&1) == "16x16 32x32 48x48 256x256 " ]] ||
  fail "ImageMagick reads $ico as $(identify -format '%wx%h ' "$ico" 2>&1)"

# A two-colour picture with a transparent pixel, as an SVG of its own.
printf '%s\n' '"3 2 3 1"' '"  c None"' '"r c #FF0000"' '"b c #0000FF"' '"rr "' '"b r"' >"$scratch/small.xpm"
expected='<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2" viewBox="0 0 3 2">
  <path fill="#FF0000" d="M0 0h2v1h-2zM2 1h1v1h-1z"/>
  <path fill="#0000FF" d="M0 1h1v1h-1z"/>
</svg>'
got=$("$xpm_to_svg" "$scratch/small.xpm" 2>&1)
[[ $got == "$expected" ]] || fail "small XPM: got"$'\n'"$got"

finish "icons: all sizes of one design with MAINICON.xpm"

#!/usr/bin/env bash
# The manual pages: clean under mandoc's and groff's checks, and in step
# with the tool: every subcommand and option that equitide-cli's --help lists
# is in equitide-cli(1), each subcommand's synopsis names exactly the options
# its --help lists, and every column the CSV subcommands print is described.
# Neither page names a library that its program does not link.
#   manual.sh MAN1-FOLDER EQUITIDE-CLI EQUITIDE
set -uo pipefail
man1=$1
cli=$2
window=$3
page=$man1/equitide-cli.1

source "$(dirname "$0")/../support/checks.sh"

for file in "$man1"/equitide.1 "$page"; do
  [[ -r $file ]] || { fail "no page $file"; continue; }
  # The two pages refer to each other; mandoc finds them once installed.
  lint=$(mandoc -T lint "$file" 2>&1 | grep -vE 'STYLE: referenced manual not found: Xr equitide(-cli)? 1')
  [[ -z $lint ]] || fail "mandoc -T lint $file:"$'\n'"$lint"
  groff=$(groff -ww -z -mandoc "$file" 2>&1)
  [[ -z $groff ]] || fail "groff -ww -z $file:"$'\n'"$groff"
done

# --help's lists: the subcommands, and the options of the tool or of one
# subcommand, one per line.
help_subcommands() {
  "$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }'
}
help_options() {
  "$cli" "$@" --help | grep -oE '^  -[-a-z0-9]+(,--[-a-z0-9]+)?' | tr ',' '\n' | sed 's/^ *//'
}

# The options that the page's synopsis gives one subcommand ("" for the
# lines without one), as --name, one per line.
synopsis_options() {
  awk -v want="$1" '
    /^\.Sh / { on = ($2 == "SYNOPSIS"); next }
    !on { next }
    /^\.Nm/ { sub_ = ""; next }
    /^\.Cm / && sub_ == "" { sub_ = $2 }
    sub_ == want {
      for (i = 1; i <= NF; ++i)
        if (($i == "Fl" || $i == ".Fl") && i < NF) { name = $(i + 1); sub(/^\\/, "", name); print "-" name }
    }
  ' "$page" | sed 's/^--\([a-z]\)$/-\1/' | sort -u
}

# A name as the page writes it: ".Fl \-name" for --name, ".Fl h" for -h.
as_flag() {
  local name=${1#-}
  [[ $name == -* ]] && name="\\$name"
  printf 'Fl %s' "$name"
}

subcommands=$(help_subcommands)
[[ -n $subcommands ]] || fail "equitide-cli --help lists no subcommands"

for option in $(help_options); do
  grep -qF -- "$(as_flag "$option")" "$page" || fail "the tool's option $option is not in the page"
done

for sub in $subcommands; do
  grep -qE "^\.It Cm $sub( |$)" "$page" || fail "subcommand $sub is not described in the page"
  want=$(help_options "$sub" | grep -vxE -- '-h|--help' | sort -u)
  got=$(synopsis_options "$sub")
  [[ $got == "$want" ]] ||
    fail "the synopsis of $sub names '${got//$'\n'/ }', $sub --help lists '${want//$'\n'/ }'"
  for option in $want; do
    grep -qF -- "$(as_flag "$option")" "$page" || fail "$sub's option $option is not in the page"
  done
done

# Subcommands the page gives that the tool no longer has.
while read -r sub; do
  grep -qx "$sub" <<<"$subcommands" || fail "the page's synopsis has $sub, which --help does not list"
done < <(awk '/^\.Sh / { on = ($2 == "SYNOPSIS") } on && /^\.Cm / { print $2 }' "$page" | sort -u)

# Every column the tool prints is described.
for sub in profile sweep; do
  header=$("$cli" "$sub" | head -n 1)
  [[ -n $header ]] || fail "$sub printed nothing"
  for column in ${header//,/ }; do
    grep -qE "^\.(It )?Li $column( |$)" "$page" || fail "$sub's column $column is not described in the page"
  done
done

# The libraries a page might name, as "name;how the page would write it;the
# soname the program then links" (extended regular expressions). A name is
# allowed only where the page's program has that soname among its NEEDED
# entries: the pages say what the programs are built on, never what they
# were once built on.
libraries=(
  "Qt;(^|[^A-Za-z])Qt([^A-Za-z]|$)|QT_[A-Z];^libQt6"
  "FreeType;FreeType|libfreetype;^libfreetype[.]"
  "libpng;libpng;^libpng"
  "zlib;zlib;^libz[.]"
  "Xlib;Xlib|libX11;^libX11[.]"
  "libxcb;libxcb|XCB library;^libxcb[.]"
  "Wayland's library;libwayland;^libwayland"
  "GTK;GTK|libgtk;^libgtk"
  "SDL;(^|[^A-Za-z])SDL([^A-Za-z]|$);^libSDL"
  "Cairo;(^|[^A-Za-z])Cairo|libcairo;^libcairo"
  "OpenGL;OpenGL|libGL;^lib(Open)?GL"
  "fontconfig;[Ff]ontconfig;^libfontconfig"
  "HarfBuzz;HarfBuzz|libharfbuzz;^libharfbuzz"
)
for pair in "equitide.1;$window" "equitide-cli.1;$cli"; do
  file=$man1/${pair%%;*}
  program=${pair#*;}
  needed=$(readelf -d "$program" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [[ -n $needed ]] || { fail "readelf lists no NEEDED library of $program"; continue; }
  for entry in "${libraries[@]}"; do
    IFS=';' read -r name written soname <<<"$entry"
    if grep -qE -- "$written" "$file" && ! grep -qE -- "$soname" <<<"$needed"; then
      fail "${file##*/} names $name ($(grep -nE -- "$written" "$file" | head -n 1)), which $(basename "$program") does not link"
    fi
  done
done

finish "manual: clean, in step with --help, and naming only the libraries the programs link"

#!/usr/bin/env bash
# The desktop integration as a distribution sees it: the desktop entry and
# the AppStream metadata validate clean, the installed tree holds every file
# under the application's ID, and appstreamcli compose turns the tree into a
# catalog entry with its icon. The metadata names the developer, the
# release (the version and the source's date) and its content rating.
# Exits 77 (skipped) when a tool is missing.
#   desktop.sh BUILD-FOLDER APP-ID VERSION DATE
set -uo pipefail
build=$1
id=$2
version=$3
date=$4

for tool in appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: no $tool (scripts/install-deps installs it)"
    exit 77
  fi
done
if ! appstreamcli compose --help >/dev/null 2>&1; then
  echo "SKIP: appstreamcli has no compose (package appstream-compose)"
  exit 77
fi

source "$(dirname "$0")/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
if ! cmake --install "$build" --prefix "$root/usr" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
share=$root/usr/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml

expected=(
  "$desktop" "$metainfo"
  "$share/icons/hicolor/scalable/apps/$id.svg"
  "$share/man/man1/equitide.1" "$share/man/man1/equitide-cli.1"
  "$share/bash-completion/completions/equitide-cli"
  "$share/doc/equitide/README.md" "$share/doc/equitide/Hinweise-fuer-Lehrkraefte.md" "$share/doc/equitide/copyright"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("$share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
  [[ -f $file ]] || fail "not installed: ${file#"$root"}"
done
[[ ! -e $share/pixmaps ]] || fail "share/pixmaps is installed; the icons belong to the hicolor theme"

# desktop-file-validate prints hints as well as errors; clean means silent.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[[ -z $report ]] || fail "desktop-file-validate: $report"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"

# Clean even to the pedantic checks, but for the one the metadata explains:
# the upper-case letter of the ID.
report=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli validate failed"
if grep -E '^[EWIP]: ' <<<"$report" | grep -qv ': cid-contains-uppercase-letter '; then
  fail "appstreamcli validate --pedantic:"$'\n'"$report"
fi
# What a software centre shows beside the name.
grep -q '<developer_name>The equitide developers</developer_name>' "$metainfo" || fail "the metadata names no developer"
grep -q '<content_rating type="oars-1.1"/>' "$metainfo" || fail "the metadata has no OARS 1.1 content rating"
grep -q "<release version=\"$version\" date=\"$date\"/>" "$metainfo" ||
  fail "the metadata's release is not $version of $date: $(grep '<release ' "$metainfo")"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $id.desktop"

# The catalog a software centre reads, made as a distribution makes it.
out=$scratch/out
if ! appstreamcli compose --no-net --no-color --origin equitide --hints-dir "$scratch/hints" \
  --result-root "$out" "$root" >"$scratch/compose.log" 2>&1; then
  cat "$scratch/compose.log"
  fail "appstreamcli compose failed"
fi
catalog=$(zcat "$out"/usr/share/swcatalog/xml/equitide.xml.gz 2>/dev/null)
grep -q "<id>$id</id>" <<<"$catalog" || fail "the catalog has no component $id"
grep -qE "<icon type=\"cached\" width=\"64\" height=\"64\">$id.png</icon>" <<<"$catalog" ||
  fail "the catalog entry has no 64 px icon:"$'\n'"$catalog"
[[ -f $out/usr/share/swcatalog/icons/equitide/64x64/$id.png ]] || fail "compose stored no 64 px icon"
grep -q "<release type=\"stable\" version=\"[0-9.]*\"" <<<"$catalog" || fail "the catalog entry has no release"
# The listing in both languages, as the desktop entry has them.
for lang in "" ' xml:lang="de"'; do
  grep -q "<summary$lang>" <<<"$catalog" || fail "the catalog has no summary${lang:- in English}"
  grep -q "<description$lang>" <<<"$catalog" || fail "the catalog has no description${lang:- in English}"
done
grep -q '<summary xml:lang="de">Zeigt die Gleichgewichtsgezeiten' <<<"$catalog" || fail "the German summary is not German"

# compose's hints: the first document of the file gives each tag's severity,
# the second the tags raised for this tree.
hints=$scratch/hints/equitide.hints.yaml
raised=$(awk '
  /^---/ { ++doc; next }
  doc == 1 && /^- Tag: / { tag = $3 }
  doc == 1 && /^  Severity: / { severity[tag] = $2 }
  doc == 2 && /^ *- tag: / { print $3 ": " severity[$3] }
' "$hints" 2>/dev/null)
if grep -vE ': pedantic$' <<<"$raised" | grep -q .; then
  fail "appstreamcli compose raised:"$'\n'"$raised"
fi

finish "desktop: entry, metadata, icons and catalog clean for $id"

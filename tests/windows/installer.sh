#!/usr/bin/env bash
# The installer under wine, in a prefix and an X server of its own, as a
# school's administrator deploys it: "setup.exe /S" installs without a
# question; the programs' files are in Program Files as the build made them,
# the Start menu of all users has the entry, and the list of installed apps
# has the uninstaller with the version and the publisher; the program
# started from the Start-menu entry shows its first picture, pixel for pixel
# this machine's; "uninstall.exe /S" removes it all again. What remains is
# only NSIS's own copy of the uninstaller in the temporary folder, which it
# has Windows delete at the next start.
# Usage: installer.sh WINE-RUN INSTALLER FOLDER VERSION REFERENCE_CLI XCLOSE
set -euo pipefail
run=$1 installer=$2 folder=$3 version=$4 cli=$5 xclose=$6
tag=installer
workdir=$(mktemp -d)
pids=()
export WINEPREFIX=$workdir/prefix
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/xvfb.sh"

# wine's server and services outlive the commands: they must hold no
# descriptor of the caller's but the three standard ones (see prefix.sh).
for fd in /proc/$$/fd/*; do
  n=${fd##*/}
  ((n > 2)) && eval "exec $n>&-" 2>/dev/null
done
start_xvfb 1024x768x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
"$run" wineboot --init >"$workdir/wineboot.log" 2>&1 || true
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "wine made no prefix"
drive=$WINEPREFIX/drive_c
listing() { (cd "$drive" && find . -mindepth 1 | LC_ALL=C sort); }
listing >"$workdir/before.txt"

# reg_value KEY NAME: a value as "reg query" prints it, without its CR.
reg_value() {
  "$run" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\equitide'

status=0
"$run" "$installer" /S >"$workdir/setup.log" 2>&1 || status=$?
wineserver -w
[ "$status" = 0 ] || fail "$(basename "$installer") /S ended with status $status: $(cat "$workdir/setup.log")"

# The files, as the build made them, and the uninstaller.
target=$drive/Program\ Files/equitide
for file in equitide.exe equitide-cli.exe README.md Hinweise-fuer-Lehrkraefte.md LICENSE.txt DejaVuSans-LICENSE.txt; do
  cmp -s "$folder/$file" "$target/$file" || fail "Program Files\\equitide\\$file is not the build's $file"
done
[ -s "$target/uninstall.exe" ] || fail "no Program Files\\equitide\\uninstall.exe"
# The Start-menu entry of all users, to the installed program.
link=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/equitide.lnk
[ -s "$link" ] || fail "no equitide.lnk in the Start menu of all users"
strings "$link" | grep -qxF 'C:\Program Files\equitide\equitide.exe' ||
  fail "the Start-menu entry does not point to C:\\Program Files\\equitide\\equitide.exe"
# The entry of the list of installed apps, in the registry's 64-bit view.
for pair in "DisplayName=equitide" "DisplayVersion=$version" "Publisher=The equitide developers" \
  'UninstallString="C:\Program Files\equitide\uninstall.exe"' \
  'QuietUninstallString="C:\Program Files\equitide\uninstall.exe" /S' \
  'DisplayIcon="C:\Program Files\equitide\equitide.exe",0'; do
  name=${pair%%=*} want=${pair#*=}
  got=$(reg_value "$key" "$name")
  [ "$got" = "$want" ] || fail "$key\\$name is '$got', not '$want'"
done
echo "$tag: installed: the files in Program Files, the Start-menu entry, the uninstaller registered as equitide $version"

# The program from its Start-menu entry: its window and its first picture.
"$run" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\equitide.lnk' >"$workdir/app.log" 2>&1 ||
  fail "wine start of the Start-menu entry failed"
wid=$(timeout "$wait_limit" xdotool search --sync --name '^Tidenhub: 174 mm$' | head -n 1) ||
  fail "no window titled 'Tidenhub: 174 mm' within $wait_limit s of the Start-menu entry's start"
"$cli" render --size 512x512 --output "$workdir/expected.png" >/dev/null
diff=""
shown() {
  local x y
  x=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
  import -window root -crop "512x512+$((x + 2))+$((y + 2))" +repage "$workdir/shot.png"
  diff=$(compare -metric AE "$workdir/shot.png" "$workdir/expected.png" null: 2>&1) && [ "$diff" = 0 ]
}
wait_until shown || fail "the installed program's first picture differs from equitide-cli render in $diff pixels"
echo "$tag: the installed program, started from the Start menu, shows its first picture"
"$xclose" "$wid"
# The prefix's server ends when its last program has.
wineserver -w

status=0
"$run" 'C:\Program Files\equitide\uninstall.exe' /S >"$workdir/uninstall.log" 2>&1 || status=$?
# The uninstaller runs on as a copy of itself in the temporary folder.
wineserver -w
[ "$status" = 0 ] || fail "uninstall.exe /S ended with status $status: $(cat "$workdir/uninstall.log")"
listing >"$workdir/after.txt"
# NSIS's copy, which Windows deletes at the next start.
copies=$(comm -13 "$workdir/before.txt" "$workdir/after.txt" | grep -E '^\./users/[^/]+/Temp/~nsu[0-9A-F]+\.tmp(/Un\.exe)?$' || true)
left=$(comm -13 "$workdir/before.txt" "$workdir/after.txt" | grep -vxF -- "$copies" || true)
[ -z "$left" ] || fail "left after uninstall.exe /S: $left"
gone=$(comm -23 "$workdir/before.txt" "$workdir/after.txt")
[ -z "$gone" ] || fail "gone after installing and uninstalling: $gone"
pending=$(grep -A1 '"PendingFileRenameOperations"' "$WINEPREFIX/system.reg" || true)
for copy in $(grep 'Un\.exe$' <<<"$copies"); do
  windows_path=$(sed 's|^\./|C:\\\\|; s|/|\\\\|g' <<<"$copy")
  grep -qF "$windows_path" <<<"$pending" || fail "the uninstaller's copy $copy is not to be deleted at the next start"
done
if grep -qi 'equitide' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "the registry still names equitide: $(grep -i 'equitide' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | head -n 5)"
fi
echo "$tag: passed: installed, started from the Start menu, uninstalled; nothing left but the uninstaller's copy in the temporary folder, deleted at the next start"

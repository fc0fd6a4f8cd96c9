#!/usr/bin/env bash
# equitide-cli replacing a picture that other programs hold open, under
# wine. A viewer (hold_file) that shares the file for deletion does not stop
# the replacement, and reads the old picture on, whole; one that shares it
# for reading only keeps Windows from replacing it: one line, status 1, the
# old file as it was. Sixteen renders into one file at once all succeed and
# leave one of their pictures, whole: into a new file, over it, and while a
# viewer holds it. Nothing is left beside the file once its holders let go.
# Usage: replace.sh CLI HOLD_FILE REFERENCE_CLI
set -uo pipefail
cli=$1 hold=$2 reference=$3
here=$(dirname "$0")
source "$here/../support/checks.sh"
source "$here/../support/wait.sh"
work=$(mktemp -d)
holder_pid=""
cleanup() {
  exec 7>&- 2>/dev/null
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# wine sees this machine's root as drive Z:.
win() { printf 'Z:%s' "${1//\//\\}"; }

# The old picture, and the one each of sixteen renders makes.
size=64x48
"$reference" render --size $size --sun-degrees 10 --output "$work/old.png" >/dev/null
for i in $(seq 0 15); do
  "$reference" render --size $size --sun-degrees $((20 + i)) --output "$work/new-$i.png" >/dev/null
done

# hold SHARING FILE: a viewer holds FILE open with SHARING until release,
# which leaves what it then read through its handle in $work/held.
hold() {
  rm -f "$work/in" && mkfifo "$work/in"
  "$hold" "$1" "$(win "$2")" <"$work/in" >"$work/held" 2>"$work/holder.log" &
  holder_pid=$!
  exec 7>"$work/in"
  wait_until while_running "$holder_pid" grep -qx held "$work/holder.log" ||
    fail "the viewer could not hold $2: $(cat "$work/holder.log")"
}
release() {
  local status=0
  exec 7>&-
  wait_until ended "$holder_pid" || fail "the viewer did not end"
  wait "$holder_pid" || status=$?
  holder_pid=""
  [ "$status" = 0 ] || fail "the viewer ended with status $status: $(cat "$work/holder.log")"
}
# nothing_beside FOLDER WHAT: FOLDER holds scene.png alone.
nothing_beside() {
  [ "$(ls -A "$1")" = scene.png ] || fail "$2: left beside the file: $(ls -A "$1" | tr '\n' ' ')"
}

# NAME SHARING OUTCOME: a viewer's sharing, and what a render does then.
cases=(
  "sharing-all all replaced"
  "sharing-read-and-delete read-delete replaced"
  "sharing-read-only read refused"
)
for case in "${cases[@]}"; do
  read -r name sharing outcome <<<"$case"
  folder="$work/$name"
  mkdir "$folder"
  cp "$work/old.png" "$folder/scene.png"
  hold "$sharing" "$folder/scene.png"
  status=0
  "$cli" render --size $size --sun-degrees 20 --output "$(win "$folder/scene.png")" >/dev/null 2>"$work/err" || status=$?
  err=$(cat "$work/err")
  if [ "$outcome" = replaced ]; then
    [ "$status" = 0 ] && [ -z "$err" ] || fail "$name: status $status: $err"
    cmp -s "$folder/scene.png" "$work/new-0.png" || fail "$name: the file is not the new picture"
  else
    [ "$status" = 1 ] || fail "$name: status $status"
    [ "$err" = "equitide-cli: cannot write $(win "$folder/scene.png"): The file is in use by another program" ] ||
      fail "$name: '$err'"
    cmp -s "$folder/scene.png" "$work/old.png" || fail "$name: the old file was changed"
  fi
  release
  cmp -s "$work/held" "$work/old.png" || fail "$name: the viewer did not read the old picture whole"
  nothing_beside "$folder" "$name"
done

# render_all FOLDER WHAT: sixteen renders into FOLDER/scene.png at once,
# each of its own picture: every one succeeds, and the file is one of them.
render_all() {
  local folder=$1 what=$2 pids=() i status whole=no
  for i in $(seq 0 15); do
    "$cli" render --size $size --sun-degrees $((20 + i)) --output "$(win "$folder/scene.png")" >/dev/null 2>"$work/err-$i" &
    pids+=($!)
  done
  for i in $(seq 0 15); do
    status=0
    wait "${pids[$i]}" || status=$?
    [ "$status" = 0 ] && [ ! -s "$work/err-$i" ] || fail "$what: render $i: status $status: $(cat "$work/err-$i")"
  done
  for i in $(seq 0 15); do
    cmp -s "$folder/scene.png" "$work/new-$i.png" && whole=yes
  done
  [ "$whole" = yes ] || fail "$what: the file is none of the pictures, whole"
}
folder="$work/concurrent"
mkdir "$folder"
render_all "$folder" "16 renders into a new file"
render_all "$folder" "16 renders over it"
nothing_beside "$folder" "16 renders"
cp "$folder/scene.png" "$work/before.png"
hold all "$folder/scene.png"
render_all "$folder" "16 renders while a viewer holds it"
release
cmp -s "$work/held" "$work/before.png" || fail "16 renders: the viewer did not read the old picture whole"
nothing_beside "$folder" "16 renders while a viewer held the file"
finish "equitide-cli on Windows: held files replaced where Windows allows, refused in one line where not; 16 renders at once all succeed"

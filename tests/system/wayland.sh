#!/usr/bin/env bash
# The built program on Wayland: a headless weston of its own (desktop shell,
# software rendering, its socket in a private runtime folder), the program
# on Qt's Wayland platform. Checks that it asks the compositor for its
# title and that its start-up picture is on the compositor's screen.
# Headless weston offers no seat, so no pointer can be moved or pressed
# here: dragging is left to the X11 end-to-end test and the window tests.
# Usage: wayland.sh EQUITIDE PICTURE_CHECK [APP_ID]
# With APP_ID, the window must also carry that application ID, by which the
# compositor finds its desktop entry.
set -euo pipefail
app=$1
check=$2
app_id=${3:-}
source "$(dirname "$0")/../support/scratch.sh"
before_cleanup() { [ -z "${WAYLAND_KEEP:-}" ] || cp "$workdir/shot.png" "$WAYLAND_KEEP" 2>/dev/null; }
source "$(dirname "$0")/../support/wait.sh"

fail() {
  echo "wayland: $*" >&2
  for log in weston.log app.log; do
    if [ -s "$workdir/$log" ]; then
      echo "wayland: $log:" >&2
      tail -n 30 "$workdir/$log" >&2
    fi
  done
  exit 1
}

# --debug lets clients take screenshots. WAYLAND_DEBUG=server makes the
# compositor log every request it receives, the window's title among them.
export XDG_RUNTIME_DIR=$workdir/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=wayland-equitide-test
WAYLAND_DEBUG=server weston --no-config --backend=headless-backend.so --use-pixman --debug \
  --width=1024 --height=768 --idle-time=0 --socket="$socket" --log="$workdir/weston.log" \
  2>"$workdir/protocol.log" &
weston_pid=$!
pids+=("$weston_pid")
wait_until while_running "$weston_pid" test -S "$XDG_RUNTIME_DIR/$socket" || {
  ended "$weston_pid" && fail "weston ended at start-up"
  fail "weston made no socket"
}

export WAYLAND_DISPLAY=$socket
(unset DISPLAY; QT_QPA_PLATFORM=wayland exec "$app") >"$workdir/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

title='xdg_toplevel@[0-9]+\.set_title\("Tidenhub: 174 mm"\)'
wait_until while_running "$app_pid" grep -qaE "$title" "$workdir/protocol.log" || {
  ended "$app_pid" && fail "the program ended before it set its title"
  fail "the compositor got no title 'Tidenhub: 174 mm'"
}
if [ -n "$app_id" ]; then
  got=$(grep -aoE 'xdg_toplevel@[0-9]+\.set_app_id\("[^"]*"\)' "$workdir/protocol.log" | tail -n 1 || true)
  [ "$got" = "${got%%.set_app_id*}.set_app_id(\"$app_id\")" ] && [ -n "$got" ] ||
    fail "the window's application ID is '${got:-none}', expected $app_id"
fi

# The first frame may come a moment after the title: take screenshots until
# the picture is in one.
mkdir "$workdir/shots"
result=""
shows_picture() {
  local shot
  rm -f "$workdir"/shots/*.png
  (cd "$workdir/shots" && weston-screenshooter) >/dev/null 2>&1 || fail "weston-screenshooter failed"
  shot=$(ls "$workdir"/shots/*.png 2>/dev/null | head -n 1)
  [ -n "$shot" ] || fail "weston-screenshooter wrote no file"
  mv "$shot" "$workdir/shot.png"
  result=$("$check" "$workdir/shot.png" 2>&1) && return 0
  result="failed: $result"
  return 1
}
wait_until shows_picture || true
case $result in
  "picture at "*) ;;
  *) fail "no start-up picture on the screen: $result" ;;
esac
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after drawing"
echo "wayland: passed, $result"

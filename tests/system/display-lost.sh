#!/usr/bin/env bash
# The window system goes away under a running program: its own Xvfb, then
# its own headless weston, is ended while the window shows its picture. The
# program must end with status 1 and exactly one line of its own.
# Usage: display-lost.sh EQUITIDE
set -euo pipefail
app=$1
source "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "display-lost: $*" >&2
  exit 1
}
export XDG_RUNTIME_DIR=$workdir/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
expected="equitide: the connection to the display was lost"

# Waits until the program has drawn (its log is empty and it runs), then
# ends the server and checks how the program ended.
check_end() { # NAME SERVER_PID APP_PID LOG
  local name=$1 server=$2 app_pid=$3 log=$4 status=0
  kill "$server"
  wait "$server" 2>/dev/null || true
  wait_until ended "$app_pid" || fail "$name: the program still runs $wait_limit s after its display went"
  wait "$app_pid" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
  [ "$(cat "$log")" = "$expected" ] || fail "$name: it said '$(cat "$log")', expected '$expected'"
  echo "display-lost: $name: status 1, one line"
}

# What the X server SERVER_PID on DISPLAY is doing, for a message: whether
# it runs and answers, and the end of its log.
server_state() {
  local state=ended
  if ! ended "$1"; then
    state=running
    DISPLAY=$2 xdpyinfo >/dev/null 2>&1 && state+=", answering" || state+=", not answering"
  fi
  echo "$state; $(tail -n 5 "$workdir/xvfb.log" 2>/dev/null | tr '\n' ' ')"
}

# X11: an X server of its own.
tag=display-lost
source "$(dirname "$0")/../support/xvfb.sh"
start_xvfb 800x600x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
display=$DISPLAY
xvfb=${pids[-1]}
(unset WAYLAND_DISPLAY; DISPLAY=$display QT_QPA_PLATFORM=xcb exec "$app") >"$workdir/x11.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
x11_title() { DISPLAY=$display xdotool search --name '^Tidenhub: 174 mm$' >/dev/null 2>&1; }
wait_until while_running "$app_pid" x11_title || {
  ended "$app_pid" && fail "x11: the program ended at start-up: $(cat "$workdir/x11.log")" \
    "(the server then: $(server_state "$xvfb" "$display"))"
  fail "x11: no window 'Tidenhub: 174 mm'"
}
check_end x11 "$xvfb" "$app_pid" "$workdir/x11.log"

# Wayland: a headless compositor of its own; its log of requests shows the
# title and then a buffer attached to a surface, so the program has drawn.
# The title alone is too early: Qt sets it before it starts EGL, and a
# compositor that ends in between makes EGL say a line of its own.
socket=wayland-equitide-lost
WAYLAND_DEBUG=server weston --no-config --backend=headless-backend.so --use-pixman \
  --width=800 --height=600 --idle-time=0 --socket="$socket" --log="$workdir/weston.log" \
  2>"$workdir/protocol.log" &
weston=$!
pids+=("$weston")
wait_until while_running "$weston" test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston made no socket"
(unset DISPLAY; WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland exec "$app") >"$workdir/wayland.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wayland_drawn() {
  awk '/set_title\("Tidenhub: 174 mm"\)/ { titled = 1 }
       titled && /wl_surface@[0-9]+\.attach\(wl_buffer@/ { found = 1; exit }
       END { exit !found }' "$workdir/protocol.log"
}
wait_until while_running "$app_pid" wayland_drawn || {
  ended "$app_pid" && fail "wayland: the program ended at start-up: $(cat "$workdir/wayland.log")"
  fail "wayland: no title 'Tidenhub: 174 mm' and no picture after it"
}
check_end wayland "$weston" "$app_pid" "$workdir/wayland.log"

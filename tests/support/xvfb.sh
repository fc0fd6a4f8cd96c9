# Sourced by the shell tests that run the window program in an X server of
# their own.
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# fail MESSAGE: ends the test with MESSAGE and the end of the program's
# output ($workdir/app.log), each line headed by $tag.
fail() {
  echo "$tag: $*" >&2
  if [ -s "$workdir/app.log" ]; then
    echo "$tag: the program's output:" >&2
    tail -n 40 "$workdir/app.log" >&2
  fi
  exit 1
}

# start_xvfb SCREEN LOG starts Xvfb with a screen of SCREEN (such as
# 1024x768x24), its output in LOG; exports DISPLAY, adds the server to the
# array pids, and fails when no server answers. The server takes the first
# display number it can lock and says which once it listens, so that servers
# started at once, by this suite or another, never share one. -noreset: an X
# server resets when its last client leaves, and refuses connections while it
# does; without it the program, started just after the xdpyinfo below has
# left, could find the display closed.
start_xvfb() {
  local screen=$1 log=$2 server
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$log.display" >"$log" 2>&1 &
  server=$!
  pids+=("$server")
  wait_until while_running "$server" display_told "$log.display" || return 1
  export DISPLAY=":$(cat "$log.display")"
  wait_until while_running "$server" xdpyinfo_quiet
}
display_told() { [ -s "$1" ] && grep -qx '[0-9]*' "$1"; }
xdpyinfo_quiet() { xdpyinfo >/dev/null 2>&1; }

# window_of PID: the window of the program with process id PID, once it is
# shown: the viewable one that carries the id (Qt also makes an unmapped
# leader window with it).
window_of() {
  local found=""
  viewable_window_of() {
    found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$found" ]
  }
  wait_until while_running "$1" viewable_window_of "$1" && echo "$found"
}

# start_up_and_close WHAT PICTURE_CHECK XCLOSE COMMAND...: runs the window
# program (COMMAND, output in $workdir/app.log) in the X server started
# above; its window must show the title "Tidenhub: 174 mm" and the start-up
# picture 2 pixels inside the client area, behind the panel's bevel, and the
# program must end with status 0 after the window's closing. WHAT names the
# program in the messages.
start_up_and_close() {
  local what=$1 check=$2 xclose=$3 app_pid wid geometry origin_x origin_y want result="" status=0
  shift 3
  (unset WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$@") >"$workdir/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wid=$(timeout "$wait_limit" xdotool search --sync --all --pid "$app_pid" --name '^Tidenhub: 174 mm$' | head -n 1) ||
    fail "no window of $what titled 'Tidenhub: 174 mm' within $wait_limit s"
  geometry=$(xwininfo -id "$wid")
  origin_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  origin_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  want="picture at $((origin_x + 2)),$((origin_y + 2))"
  # The first frame may come a moment after the title.
  shows_picture() {
    import -window root "$workdir/shot.png"
    result=$("$check" "$workdir/shot.png" 2>&1) && [ "$result" = "$want" ] && return 0
    result="failed: $result"
    return 1
  }
  wait_until shows_picture || fail "no start-up picture in the window of $what: $result (expected $want)"
  "$xclose" "$wid"
  wait_until ended "$app_pid" || fail "$what did not end within $wait_limit s of closing its window"
  wait "$app_pid" || status=$?
  [ "$status" = 0 ] || fail "$what ended with status $status after closing"
}

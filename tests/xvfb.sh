# Sourced by the shell tests that run the window program in an X server of
# their own.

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

# start_xvfb FIRST LAST SCREEN LOG starts Xvfb on the first free display from
# FIRST to LAST with a screen of SCREEN (such as 1024x768x24), its output in
# LOG; exports DISPLAY, adds the server to the array pids, and fails when no
# server answers. Tests that run at once take display ranges apart.
start_xvfb() {
  local first=$1 last=$2 screen=$3 log=$4 n
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >"$log" 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# start_up_and_close WHAT PICTURE_CHECK XCLOSE COMMAND...: runs the window
# program (COMMAND, output in $workdir/app.log) in the X server started
# above; its window must show the title "Tidenhub: 174 mm" and the start-up
# picture 2 pixels inside the client area, behind the panel's bevel, and the
# program must end with status 0 within 10 s of the window's closing. WHAT
# names the program in the messages.
start_up_and_close() {
  local what=$1 check=$2 xclose=$3 app_pid wid geometry origin_x origin_y want result="" status=0
  shift 3
  (unset WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$@") >"$workdir/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wid=$(timeout 60 xdotool search --sync --all --pid "$app_pid" --name '^Tidenhub: 174 mm$' | head -n 1) ||
    fail "no window of $what titled 'Tidenhub: 174 mm'"
  geometry=$(xwininfo -id "$wid")
  origin_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  origin_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  want="picture at $((origin_x + 2)),$((origin_y + 2))"
  for _ in $(seq 100); do
    import -window root "$workdir/shot.png"
    result=$("$check" "$workdir/shot.png" 2>&1) && [ "$result" = "$want" ] && break
    result="failed: $result"
    sleep 0.1
  done
  [ "$result" = "$want" ] || fail "no start-up picture in the window of $what: $result (expected $want)"
  "$xclose" "$wid"
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "$what did not end within 10 s of closing its window"
  wait "$app_pid" || status=$?
  [ "$status" = 0 ] || fail "$what ended with status $status after closing"
}

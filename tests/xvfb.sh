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

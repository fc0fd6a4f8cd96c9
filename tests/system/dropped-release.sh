#!/usr/bin/env bash
# A left click made while the right button, pressed outside the window, is
# still held: the program in a real X server of its own, with xdotool as the
# user's hand. The X server reports the left release, but Qt hands it to no
# widget; the left press's capture must end all the same, at the next event
# that says the left button is up. Clicked on the bevel, the next left click
# on the picture turns the Sun; clicked on the picture, later bare moves do
# not. Each case runs in a fresh copy of the program.
# Usage: dropped-release.sh EQUITIDE XPING
set -euo pipefail
app=$1
xping=$2
source "$(dirname "$0")/../support/scratch.sh"

tag=dropped-release
source "$(dirname "$0")/../support/xvfb.sh"

# A server of our own even under a desktop: no window manager, so that the
# press outside the window reaches no one and nothing grabs the pointer.
start_xvfb 1600x1200x24 "$workdir/xvfb.log" || fail "Xvfb did not start"

# The title once the program has handled every event sent so far (xping).
title_now() {
  "$xping" "$wid" || fail "the window does not answer pings ($1)"
  xdotool getwindowname "$wid"
}

# Picture pixel (x, y) on the screen: 2 pixels inside the client area,
# behind the panel's bevel.
move() { xdotool mousemove $((origin_x + 2 + $1)) $((origin_y + 2 + $2)); }

# A left click at picture pixel (x, y), made while the right button is held
# from a press outside the window and let go after the click.
click_while_right_held_from_outside() {
  xdotool mousemove $((origin_x / 4)) $((origin_y / 4))
  xdotool mousedown 3
  move "$1" "$2"
  xdotool mousedown 1
  xdotool mouseup 1
  xdotool mouseup 3
}

failures=()
# check WANT WHAT: the title is WANT once every event is handled.
check() {
  local got
  got=$(title_now "$2")
  [ "$got" = "$1" ] || failures+=("$variant: title is '$got' $2, expected '$1'")
}

for variant in bevel picture; do
  (unset WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$app") >"$workdir/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wid=$(window_of "$app_pid") || fail "the program shows no window"
  title_is_start() { [ "$(xdotool getwindowname "$wid" 2>/dev/null || true)" = "Tidenhub: 174 mm" ]; }
  wait_until title_is_start || fail "the window's title is not 'Tidenhub: 174 mm' at start-up"
  geometry=$(xwininfo -id "$wid")
  origin_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  origin_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  case $variant in
  bevel)
    # The bevel has no handlers: the click turns nothing, and the next left
    # click, on the Moon's side of the picture, puts the Sun in line.
    click_while_right_held_from_outside -1 100
    check "Tidenhub: 174 mm" "after the click on the bevel"
    move 511 256
    xdotool click 1
    check "Tidenhub: 917 mm" "after a left click at (511, 256) that followed"
    ;;
  picture)
    # The click at the top points the Sun up; released, bare moves to the
    # Moon's side leave it there.
    move 511 256
    xdotool click 1
    check "Tidenhub: 917 mm" "after a left click at (511, 256)"
    click_while_right_held_from_outside 256 0
    check "Tidenhub: 174 mm" "after the click at (256, 0)"
    move 400 100
    move 511 256
    check "Tidenhub: 174 mm" "after bare moves to (511, 256) that followed"
    ;;
  esac
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
done

if ((${#failures[@]} > 0)); then
  for failure in "${failures[@]}"; do echo "$tag: $failure" >&2; done
  exit 1
fi
echo "dropped-release: passed"

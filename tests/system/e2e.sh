#!/usr/bin/env bash
# End to end: the built program in a real X server, with xdotool as the
# user's hand, while another copy of the program is open on the same display.
# Usage: e2e.sh EQUITIDE XCLOSE XICONIFY XPING
set -euo pipefail
app=$1
xclose=$2
xiconify=$3
xping=$4
source "$(dirname "$0")/../support/scratch.sh"
before_cleanup() { [ -z "${E2E_KEEP:-}" ] || cp "$workdir/shot.png" "$E2E_KEEP" 2>/dev/null; }

tag=e2e
source "$(dirname "$0")/../support/xvfb.sh"

# A display of our own unless there is one.
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 1600x1200x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
fi

# Waits until the window's map state is the given one.
expect_map_state() {
  local want=$1 got=""
  map_state_is() {
    got=$(xwininfo -id "$wid" | awk '/Map State:/ {print $3}')
    [ "$got" = "$want" ]
  }
  wait_until map_state_is || fail "map state is '$got', expected '$want' ($2)"
}

# The window's area of the screen, cut from a screenshot into a file.
window_shot() {
  import -window root "$workdir/shot.png"
  convert "$workdir/shot.png" -crop "$(xwininfo -id "$wid" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')+$origin_x+$origin_y" +repage "$1"
}

# Waits until the window's title is the given text.
expect_title() {
  local want=$1 got=""
  title_is() {
    got=$(xdotool getwindowname "$wid" 2>/dev/null || true)
    [ "$got" = "$want" ]
  }
  wait_until title_is || fail "title is '$got', expected '$want' ($2)"
}

# Returns once the program has handled every event that it was sent before
# (xping), so that what it shows now is all that they did.
settle() {
  "$xping" "$wid" || fail "the window does not answer pings ($1)"
}

# The window's title is the given text once the program has handled every
# event sent so far: for what must not change the title.
expect_title_after_all() {
  local got
  settle "$2"
  got=$(xdotool getwindowname "$wid")
  [ "$got" = "$1" ] || fail "title is '$got', expected '$1' ($2)"
}

# Picture pixel (x, y) in screen coordinates: the picture sits 2 pixels
# inside the client area, behind the panel's bevel.
screen_x() { echo $((origin_x + 2 + $1)); }
screen_y() { echo $((origin_y + 2 + $1)); }
move() { xdotool mousemove "$(screen_x "$1")" "$(screen_y "$2")"; }

# The colour of a picture pixel in a screenshot, as r,g,b.
pixel() {
  convert "$workdir/shot.png" -format "%[fx:int(255*p{$(screen_x "$1"),$(screen_y "$2")}.r)],%[fx:int(255*p{$(screen_x "$1"),$(screen_y "$2")}.g)],%[fx:int(255*p{$(screen_x "$1"),$(screen_y "$2")}.b)]" info:
}

# Another copy first, in the same place and with the same title, as on a
# desktop where the program is already open; the test must not touch it.
"$app" >"$workdir/decoy.log" 2>&1 &
decoy_pid=$!
pids+=($decoy_pid)
decoy_wid=$(window_of "$decoy_pid") || fail "the first copy shows no window"

"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wid=$(window_of "$app_pid") || fail "the program shows no window"
[ "$wid" != "$decoy_wid" ] || fail "both copies have the same window"
expect_title "Tidenhub: 174 mm" "start-up"
geometry=$(xwininfo -id "$wid")
origin_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
origin_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
width=$(awk '/^  Width:/ {print $2}' <<<"$geometry")
height=$(awk '/^  Height:/ {print $2}' <<<"$geometry")
# Without a window manager there is no frame: the client area itself opens
# at the stored position.
[ "$origin_x,$origin_y" = 200,108 ] || fail "window at ($origin_x, $origin_y), expected (200, 108)"
[ "$width" = 516 ] && [ "$height" = 516 ] || fail "client area is ${width}x${height}, expected 516x516"
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window has no 32 x 32 icon"

# Left press on the Moon side: the Sun in line with the Moon.
move 511 256
xdotool mousedown 1
expect_title "Tidenhub: 917 mm" "left press at (511, 256)"
move 400 100
move 256 0
expect_title "Tidenhub: 174 mm" "left drag to the top"
# The left button's drag goes on outside the window.
xdotool mousemove $((origin_x / 4)) "$(screen_y 256)"
expect_title "Tidenhub: 917 mm" "left drag outside the window"
xdotool mouseup 1
# Released: moves turn nothing.
move 256 0
expect_title_after_all "Tidenhub: 917 mm" "move after the release"

# Right and middle presses drag too, while the pointer is over the picture.
for button in 3 2; do
  move 256 0
  xdotool mousedown "$button"
  expect_title "Tidenhub: 174 mm" "press of button $button"
  move 511 256
  expect_title "Tidenhub: 917 mm" "drag with button $button"
  move 256 511
  expect_title "Tidenhub: 174 mm" "drag with button $button"
  xdotool mouseup "$button"
  move 511 256
  expect_title_after_all "Tidenhub: 174 mm" "move after releasing button $button"
done

# Resize: the picture follows the client area.
xdotool windowsize "$wid" 804 604
size=""
resized() {
  size=$(xwininfo -id "$wid" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 804x604 ]
}
wait_until resized || fail "window is $size after resizing, expected 804x604"
# An 800 x 600 scene: black corners, gray lines meeting at (400, 300), the
# gray Earth outline at column 80 on the middle row. Screenshots until the
# new picture is on the screen; the last one is checked.
scene_800x600() {
  import -window root "$workdir/shot.png"
  [ "$(pixel 0 0)" = 0,0,0 ] && [ "$(pixel 799 599)" = 0,0,0 ] && [ "$(pixel 400 300)" = 128,128,128 ] &&
    [ "$(pixel 80 300)" = 128,128,128 ] && [ "$(pixel 700 300)" = 128,128,128 ]
}
wait_until scene_800x600 || true
[ "$(pixel 0 0)" = 0,0,0 ] || fail "pixel (0, 0) is $(pixel 0 0), expected black"
[ "$(pixel 799 599)" = 0,0,0 ] || fail "pixel (799, 599) is $(pixel 799 599), expected black"
[ "$(pixel 400 300)" = 128,128,128 ] || fail "pixel (400, 300) is $(pixel 400 300), expected gray"
[ "$(pixel 80 300)" = 128,128,128 ] || fail "pixel (80, 300) is $(pixel 80 300), expected gray"
[ "$(pixel 700 300)" = 128,128,128 ] || fail "pixel (700, 300) is $(pixel 700 300), expected the gray Moon line"
expect_title "Tidenhub: 174 mm" "resize keeps the Sun"

# Minimised and restored, the window shows the same picture and caption.
# Without a window manager nobody acts on a request to minimise, so the
# test does what a window manager does: unmap the window and mark it iconic,
# then map it again and mark it normal.
window_shot "$workdir/before.png"
"$xiconify" iconify "$wid"
expect_map_state IsUnMapped "minimised"
settle "minimised"
"$xiconify" restore "$wid"
expect_map_state IsViewable "restored"
# Screenshots until the picture is back; then, with every event handled,
# the one that counts.
differing=""
as_before() {
  window_shot "$workdir/after.png"
  differing=$(compare -metric AE "$workdir/before.png" "$workdir/after.png" null: 2>&1 || true)
  [ "$differing" = 0 ]
}
wait_until as_before || true
settle "restored"
as_before || fail "$differing pixels differ after minimising and restoring"
expect_title "Tidenhub: 174 mm" "minimise and restore keep the caption"

# The other copy saw none of it.
[ "$(xdotool getwindowname "$decoy_wid")" = "Tidenhub: 174 mm" ] || fail "the other copy's title changed"
[ "$(xwininfo -id "$decoy_wid" | awk '/^  Width:/ {print $2}')" = 516 ] || fail "the other copy's window changed size"

# Ends with the given status.
expect_exit() {
  local pid=$1 want=$2 status=0
  wait_until ended "$pid" || fail "still running $wait_limit s $3"
  wait "$pid" || status=$?
  [ "$status" = "$want" ] || fail "exit status $status $3"
}

# Closing the window ends the program with status 0.
"$xclose" "$wid"
expect_exit "$app_pid" 0 "after closing"

# So does a window that another client destroys.
xdotool windowclose "$decoy_wid"
expect_exit "$decoy_pid" 0 "after the window was destroyed"
echo "e2e: passed"

#!/usr/bin/env bash
# The Windows program under wine, in an X server of its own, driven with
# xdotool as a user drives it: the start-up title, the window where the form
# puts it at the size it gives, the first picture pixel for pixel against
# this machine's tool, the mouse sequences that the desktop's window tests
# play (window-sequences.py), a resize, status 0 after closing, and status 0
# once another X client has destroyed the window (xdotool windowclose, with
# no WM_CLOSE for the program). In this X server, as the window tests under
# one wine prefix share wine's desktop, whose process keeps the X server of
# the program that started it.
# Usage: window.sh APP REFERENCE_CLI POINTER_RANGES XCLOSE XPING SEQUENCES_JSON
set -euo pipefail
app=$1 cli=$2 pointer_ranges=$3 xclose=$4 xping=$5 sequences=$6
here=$(cd "$(dirname "$0")" && pwd)
tag=window-under-wine
workdir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT
source "$here/../support/xvfb.sh"
# Room for the window moved away from the screen's edges, with the sequences'
# positions a thousand pixels around the picture still on the screen.
start_xvfb 3000x3000x24 "$workdir/xvfb.log" || fail "Xvfb did not start"

"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wid=$(timeout "$wait_limit" xdotool search --sync --name '^Tidenhub: 174 mm$' | head -n 1) ||
  fail "no window titled 'Tidenhub: 174 mm' within $wait_limit s"
# wine's X window is the client area; the form places the frame at 200,108
# and makes the client area 516 x 516.
geometry=$(xwininfo -id "$wid")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
width=$(awk '/^ *Width:/ {print $2}' <<<"$geometry")
height=$(awk '/^ *Height:/ {print $2}' <<<"$geometry")
[ "$width x $height" = "516 x 516" ] || fail "the client area is $width x $height, not 516 x 516"
((x > 200 && x <= 210 && y > 108 && y <= 150)) ||
  fail "the client area is at $x,$y: not inside a frame placed at 200,108"
echo "$tag: the window's client area is 516 x 516 at $x,$y (its frame at 200,108)"

# picture_matches WIDTH HEIGHT ANGLE: the picture, 2 pixels inside the client
# area, against this machine's render; screenshots until it is on the screen.
picture_matches() {
  local w=$1 h=$2 angle=$3 ox oy diff=""
  ox=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $4}')
  oy=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
  "$cli" render --size "${w}x$h" --sun-angle "$angle" --output "$workdir/expected.png" >/dev/null
  shown() {
    import -window root -crop "${w}x$h+$((ox + 2))+$((oy + 2))" +repage "$workdir/shot.png"
    diff=$(compare -metric AE "$workdir/shot.png" "$workdir/expected.png" null: 2>&1) && [ "$diff" = 0 ]
  }
  wait_until shown || fail "the ${w}x$h picture differs from equitide-cli render in $diff pixels"
}
picture_matches 512 512 1.5707963267948966
echo "$tag: the first picture is equitide-cli's, pixel for pixel"

# A drag in small steps and jumps, repainted each time only where the
# picture changed, ends on the Moon side: the picture is the whole one of
# that angle. Each step is handled, and repainted, before the next (xping).
ox=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $4}')
oy=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove $((ox + 2 + 300)) $((oy + 2 + 40)) mousedown 1
for point in "302 42" "305 45" "309 50" "100 400" "450 100" "480 200" "500 240" "511 256"; do
  set -- $point
  xdotool mousemove $((ox + 2 + $1)) $((oy + 2 + $2))
  "$xping" "$wid" || fail "the window does not answer pings"
done
xdotool mouseup 1
picture_matches 512 512 0
echo "$tag: after a drag, the picture is equitide-cli's at the Sun angle 0, pixel for pixel"

# A resize: the picture follows the client area, drawn anew.
caption=$("$cli" render --size 296x196 --sun-angle 0 --output "$workdir/caption.png")
xdotool windowsize "$wid" 300 200
picture_matches 296 196 0
[ "$(xdotool getwindowname "$wid")" = "$caption" ] || fail "the title changed with the resize"
echo "$tag: resized to 300 x 200, the picture is equitide-cli's 296 x 196"

"$xclose" "$wid"
wait_until ended "$app_pid" || fail "the program did not end within $wait_limit s of closing its window"
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status after closing"
echo "$tag: closed, status 0"

python3 "$here/window-sequences.py" "$app" "$cli" "$pointer_ranges" "$xclose" "$xping" "$sequences" "$workdir/app.log" ||
  fail "mouse sequences failed"

# Destroyed from outside once it is on the screen, as a user would have seen
# it: the program ends as after a close.
"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wid=$(timeout "$wait_limit" xdotool search --sync --name '^Tidenhub: 174 mm$' | head -n 1) ||
  fail "no window titled 'Tidenhub: 174 mm' within $wait_limit s"
viewable() { xwininfo -id "$wid" 2>/dev/null | grep -q 'Map State: IsViewable'; }
wait_until while_running "$app_pid" viewable || fail "the window was not shown"
xdotool windowclose "$wid"
wait_until ended "$app_pid" || fail "the program did not end within $wait_limit s of its window's destruction"
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status after its window was destroyed"
echo "$tag: its window destroyed by another X client, status 0"

#!/usr/bin/env bash
# The window and assistive technology: in an X server and a private D-Bus
# session of its own, with the accessibility bus started, the program as a
# screen reader reads it (accessibility.py, with Debian's pyatspi).
# Usage: accessibility.sh EQUITIDE
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in dbus-run-session dbus-send xdotool; do
  command -v "$tool" >/dev/null || { echo "accessibility: skipped: no $tool"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "accessibility: skipped: no at-spi-bus-launcher (at-spi2-core)"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "accessibility: skipped: no pyatspi (python3-pyatspi)"; exit 77; }
source "$here/../support/scratch.sh"
tag=accessibility
source "$here/../support/xvfb.sh"
start_xvfb 1024x768x24 "$workdir/xvfb.log" || fail "Xvfb did not start"
export XDG_RUNTIME_DIR=$workdir/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The window opens at (200, 108) with its client area there; the picture sits
# 2 pixels inside: its pixel (511, 256), on the Moon's side, is at (713, 366),
# and its pixel (256, 0), straight up as at the start, at (458, 110).
# The program starts once the accessibility bus is there to be found.
dbus-run-session -- bash -c '
  source "$3"
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  a11y_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
  }
  wait_until while_running "$launcher" a11y_bus || { echo "accessibility: no accessibility bus"; exit 1; }
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$1" &
  app=$!
  status=0
  /usr/bin/python3 "$2" 713 366 458 110 || status=$?
  kill $app 2>/dev/null
  exit $status
' bash "$app" "$here/accessibility.py" "$here/../support/wait.sh"

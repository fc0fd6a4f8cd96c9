# Sourced by the shell tests that wait for something to happen: each wait
# ends as soon as it has happened, however slow or busy the machine.

# The longest that any one wait may take, in seconds: only a guard against a
# program or server that hangs, far beyond what a busy machine or an
# emulator needs. The tests' CTest timeouts leave room for several.
wait_limit=120

# wait_until COMMAND...: runs COMMAND until it succeeds. Fails with status 1
# once wait_limit seconds have passed, or at once with COMMAND's status when
# that is 2 or more: what it waits for can no longer happen.
wait_until() {
  local end=$((SECONDS + wait_limit)) status
  while :; do
    status=0
    "$@" || status=$?
    ((status == 0)) && return 0
    ((status == 1 && SECONDS < end)) || return "$status"
    sleep 0.05
  done
}

# ended PID: the process has ended.
ended() {
  ! kill -0 "$1" 2>/dev/null
}

# while_running PID COMMAND...: COMMAND's success while the process PID
# runs; status 2, for wait_until, once it has ended without.
while_running() {
  local pid=$1
  shift
  "$@" && return 0
  ended "$pid" && return 2
  return 1
}

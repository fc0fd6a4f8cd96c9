# Sourced first by the shell tests that start processes of their own: a
# scratch folder, $workdir, and the array pids for the processes they start.
# At exit the processes are ended and waited for, the test's own
# before_cleanup runs where it defines one (to keep a screenshot, say), and
# the folder is removed.
workdir=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if declare -F before_cleanup >/dev/null; then before_cleanup || true; fi
  rm -rf "$workdir"
}
trap cleanup EXIT

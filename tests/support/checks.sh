# Sourced by the shell tests whose checks go on after a failure: each failed
# check prints its line, and finish ends the test, failed if any check did.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# finish SUMMARY: the line printed when every check passed.
finish() {
  if ((failures > 0)); then
    echo "$failures failures"
    exit 1
  fi
  echo "$1"
}

#!/usr/bin/env bash
# The bash completion of equitide-cli, called as bash calls it: a table of
# command lines with the cursor in a given word, and the words offered. Then
# each subcommand's options as offered must be the options its --help lists.
# Run once on its own and once after bash-completion's own functions are
# loaded, where they exist (then file names come from its _filedir).
#   completion.sh COMPLETION-FILE EQUITIDE-CLI [BASH-COMPLETION-SCRIPT]
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
framework=${3:-}

source "$(dirname "$0")/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pictures"
touch "$scratch/scene.png" "$scratch/sweep.csv" "$scratch/pictures/old.png"
cd "$scratch" || exit 1

# Offered words for a command line whose last word holds the cursor, sorted,
# one line, as the user sees them.
offered() {
  local line=$1
  # shellcheck disable=SC2206 # the table's lines are split on blanks on purpose
  COMP_WORDS=($line)
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _equitide_cli equitide-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed 's|/$||' | sort | paste -sd ' '
}

# name | command line (a trailing blank: the cursor in a new, empty word;
# "--output=x" written as bash splits it, "--output = x") | words offered
cases=(
  "subcommands first|equitide-cli |profile range render sweep trace"
  "subcommands by prefix|equitide-cli r|range render"
  "the tool's options|equitide-cli -|--help --version -h"
  "no subcommand of that name|equitide-cli x|"
  "range's options|equitide-cli range -|--help --solar-mass --sun-angle --sun-degrees -h"
  "sweep's options|equitide-cli sweep --|--decimal-comma --degrees --from --help --solar-mass --steps --to"
  "render's options|equitide-cli render --|--format --help --output --size --solar-mass --style --sun-angle --sun-degrees"
  "option by prefix|equitide-cli render --o|--output"
  "an option is offered once|equitide-cli render --size 8x8 --|--format --help --output --solar-mass --style --sun-angle --sun-degrees"
  "one of the two angle options|equitide-cli trace --sun-degrees 30 --|--help --size --solar-mass --style"
  "after a value given with =|equitide-cli trace --sun-angle=1 --size=2x2 --style=print --|--help --solar-mass"
  "no words for a size|equitide-cli trace --size |"
  "no words for a number of steps|equitide-cli sweep --steps |"
  "no words for an angle|equitide-cli profile --sun-angle |"
  "no words for a mass|equitide-cli range --solar-mass |"
  "no words for a sweep's ends|equitide-cli sweep --degrees --from |"
  "the styles|equitide-cli render --style |print screen"
  "a style by prefix|equitide-cli trace --style p|print"
  "the styles after --style=|equitide-cli render --style =|print screen"
  "the formats|equitide-cli render --format |png svg"
  "files after --output|equitide-cli render --output |pictures scene.png sweep.csv"
  "files by prefix after --output|equitide-cli render --output s|scene.png sweep.csv"
  "files in a folder after --output|equitide-cli render --size 4x4 --output pictures/|pictures/old.png"
  "files right after --output=|equitide-cli render --output =|pictures scene.png sweep.csv"
  "files after --output=|equitide-cli render --output = sc|scene.png"
)

run_cases() {
  local mode=$1 entry name line expected got
  for entry in "${cases[@]}"; do
    IFS='|' read -r name line expected <<<"$entry"
    got=$(offered "$line")
    [[ $got == "$expected" ]] || fail "$mode: $name: '$line' offers '$got', expected '$expected'"
  done
}

# What --help lists: the subcommands, and each subcommand's options.
help_subcommands() {
  "$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | sort | paste -sd ' '
}
help_options() {
  "$cli" "$@" --help | grep -oE '^  -[-a-z0-9]+(,--[-a-z0-9]+)?' | tr ',' '\n' | sed 's/^ *//' | sort | paste -sd ' '
}

check_help() {
  local mode=$1 subcommands sub
  subcommands=$(help_subcommands)
  [[ -n $subcommands ]] || fail "$mode: --help lists no subcommands"
  [[ $(offered "equitide-cli ") == "$subcommands" ]] ||
    fail "$mode: offered subcommands '$(offered "equitide-cli ")', --help lists '$subcommands'"
  [[ $(offered "equitide-cli -") == "$(help_options)" ]] ||
    fail "$mode: offered options '$(offered "equitide-cli -")', --help lists '$(help_options)'"
  for sub in $subcommands; do
    [[ $(offered "equitide-cli $sub -") == "$(help_options "$sub")" ]] ||
      fail "$mode: $sub: offered '$(offered "equitide-cli $sub -")', $sub --help lists '$(help_options "$sub")'"
  done
}

# shellcheck source=/dev/null
source "$completion" || fail "cannot source $completion"
[[ $(complete -p equitide-cli 2>/dev/null) == *"-F _equitide_cli"* ]] || fail "no completion registered for equitide-cli"
run_cases "plain bash"
check_help "plain bash"

if [[ -n $framework && -r $framework ]]; then
  # shellcheck source=/dev/null
  source "$framework"
  # shellcheck source=/dev/null
  source "$completion"
  declare -F _filedir >/dev/null || fail "$framework defines no _filedir"
  run_cases "with bash-completion"
  check_help "with bash-completion"
fi

finish "completion: all cases pass"

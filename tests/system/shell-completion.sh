#!/usr/bin/env bash
# The zsh and fish completions of equitide-cli, each run by its shell
# non-interactively against the bash completion's table of command lines (the
# cursor at the end of the last word), and each subcommand's options as
# offered against the options its --help lists. zsh's completion function
# runs with its completion builtins standing in (compadd collects what it is
# given and keeps what starts with the word at the cursor; _files stands for
# file names), after compinit has shown that it registers the function.
#   shell-completion.sh ZSH-COMPLETION FISH-COMPLETION EQUITIDE-CLI
set -uo pipefail
zsh_completion=$(realpath "$1")
fish_completion=$(realpath "$2")
cli=$(realpath "$3")
source "$(dirname "$0")/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pictures"
touch "$scratch/scene.png" "$scratch/sweep.csv" "$scratch/pictures/old.png"
cd "$scratch" || exit 1

offered_zsh() {
  zsh -f -c '
    typeset -ga OFFERED
    compadd() { local -i at=${@[(i)--]}; local w; for w in "${@[at+1,-1]}"; do [[ $w == ${PREFIX}* ]] && OFFERED+=($w); done }
    _files() { OFFERED+=(FILES) }
    compset() { [[ $1 == -P ]] && PREFIX=${PREFIX#${~2}}; return 0 }
    source $1 >/dev/null
    words=(${=2}); [[ $2 == *" " ]] && words+=("")
    CURRENT=${#words}; PREFIX=${words[CURRENT]}; OFFERED=()
    _equitide-cli
    print -r -- ${(j: :)${(o)OFFERED}}' zsh "$zsh_completion" "$1"
}
offered_fish() {
  # shellcheck disable=SC2016 # fish's own variables
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$fish_completion" "$1" |
    cut -f1 | sed 's|/$||' | sort | paste -sd ' '
}

# name | command line | words offered (FILES: file names)
cases=(
  "subcommands first|equitide-cli |profile range render sweep trace"
  "subcommands by prefix|equitide-cli r|range render"
  "the tool's options|equitide-cli -|--help --version -h"
  "range's options|equitide-cli range --|--help --solar-mass --sun-angle --sun-degrees"
  "profile's options|equitide-cli profile --|--decimal-comma --help --solar-mass --sun-angle --sun-degrees"
  "sweep's options|equitide-cli sweep --|--decimal-comma --degrees --from --help --solar-mass --steps --to"
  "render's options|equitide-cli render --|--format --help --output --size --solar-mass --style --sun-angle --sun-degrees"
  "an option is offered once|equitide-cli render --size 8x8 --|--format --help --output --solar-mass --style --sun-angle --sun-degrees"
  "one of the two angle options|equitide-cli trace --sun-degrees 30 --|--help --size --solar-mass --style"
  "after values given with =|equitide-cli trace --sun-angle=1 --size=2x2 --style=print --|--help --solar-mass"
  "no words for a size|equitide-cli trace --size |"
  "no words for an angle|equitide-cli profile --sun-angle |"
  "no words for a mass|equitide-cli range --solar-mass |"
  "the styles|equitide-cli render --style |print screen"
  "the formats|equitide-cli render --format |png svg"
  "files after --output|equitide-cli render --output |FILES"
)

files="pictures scene.png sweep.csv"
for shell in zsh fish; do
  command -v "$shell" >/dev/null || { fail "$shell is not installed"; continue; }
  for entry in "${cases[@]}"; do
    IFS='|' read -r name line expected <<<"$entry"
    got=$("offered_$shell" "$line")
    # fish lists the file names themselves.
    [[ $shell == fish && $expected == FILES ]] && expected=$files
    [[ $got == "$expected" ]] || fail "$shell: $name: '$line' offers '$got', expected '$expected'"
  done
  # What --help lists: each subcommand's options.
  for sub in range profile sweep trace render; do
    want=$("$cli" "$sub" --help | grep -oE '^  -[-a-z0-9]+(,--[-a-z0-9]+)?' | tr ',' '\n' | sed 's/^ *//' |
      grep -vx -- -h | sort | paste -sd ' ')
    got=$("offered_$shell" "equitide-cli $sub --")
    [[ $got == "$want" ]] || fail "$shell: $sub: offered '$got', $sub --help lists '$want'"
  done
done

# zsh's completion system picks the function up from its #compdef line.
if command -v zsh >/dev/null; then
  registered=$(zsh -f -c 'fpath=($1 $fpath); autoload -U compinit; compinit -u -d $2/zcompdump; print -r -- ${_comps[equitide-cli]}' \
    zsh "$(dirname "$zsh_completion")" "$scratch")
  [[ $registered == _equitide-cli ]] || fail "compinit registers '$registered' for equitide-cli"
fi

finish "shell completion: zsh and fish pass every case"

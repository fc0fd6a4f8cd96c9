# The forms core's files depend one way: no file includes one that leads
# back to it, and no object of the core refers to one that leads back to it
# (an object refers to another when it uses a symbol that the other defines:
# a call, a variable, a class's type information). The platform is not the
# core's: what it supplies is declared in private/Platform.h and defined in
# its folder. Prints each order, the used before their users.
#
# forms-order.sh FORMS_SOURCE_DIR LIBEQUITIDE_FORMS.a
set -euo pipefail
forms=$1
archive=$2
. "$(dirname "$0")/../../support/checks.sh"

# The order of the pairs "used user" on standard input; a circle fails it.
order() {
  local what=$1 sorted
  if sorted=$(tsort 2>&1); then
    echo "$what:" $sorted
  else
    fail "$what: a circle"
    echo "$sorted"
  fi
}

# "#include" with quotes, resolved as the compiler does for the core: beside
# the including file, then from forms/ and forms/include/.
includes() {
  local file name target base
  cd "$forms"
  for file in *.cpp private/*.h include/forms/*.h; do
    echo "$file $file"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r name; do
        for base in "$(dirname "$file")" . include; do
          target=$(realpath -m --relative-to=. "$base/$name")
          if [[ -f $target ]]; then
            echo "$target $file"
            break
          fi
        done
      done
  done
}
order "includes" < <(includes)

# Every symbol an object uses, paired with the object that defines it.
references() {
  nm -A -P "$archive" |
    awk '{
      member = $1; sub(/^.*\[/, "", member); sub(/\]:$/, "", member); sub(/\.o(bj)?$/, "", member)
      if ($3 == "U") used[++n] = $2 " " member
      else if ($3 ~ /^[TDBRVWu]$/ && !($2 in where)) where[$2] = member
      print member, member
    } END {
      for (i = 1; i <= n; ++i) {
        split(used[i], u, " ")
        if ((u[1] in where) && where[u[1]] != u[2]) print where[u[1]], u[2]
      }
    }' | sort -u
}
order "references" < <(references)

finish "The forms core's files depend one way"

#!/usr/bin/env bash
# The portable folder and its zip: the two programs, linked statically (they
# import only Windows' own DLLs), the licences, the README and the folder's
# read-me, the texts with Windows' line ends; the zip's entries in the order
# of their names, with no owner or Unix mode of the machine that packed them.
# Usage: portable.sh FOLDER ZIP
set -uo pipefail
folder=$1 zip=$2
source "$(dirname "$0")/../support/checks.sh"
files=(equitide.exe equitide-cli.exe LICENSE.txt DejaVuSans-LICENSE.txt README.md Hinweise-fuer-Lehrkraefte.md README.txt)
for file in "${files[@]}"; do
  [ -s "$folder/$file" ] || fail "no $file in $folder"
done
for text in LICENSE.txt DejaVuSans-LICENSE.txt README.md Hinweise-fuer-Lehrkraefte.md README.txt; do
  [ -s "$folder/$text" ] && ! grep -q $'[^\r]$' "$folder/$text" || fail "$text has lines that do not end in CR LF"
done
grep -q 'equitide\.exe' "$folder/README.txt" && grep -q 'README\.md' "$folder/README.txt" ||
  fail "README.txt says nothing of equitide.exe or README.md"
for program in equitide.exe equitide-cli.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
  [ -n "$imports" ] || fail "objdump lists no DLL of $program"
  for dll in $imports; do
    case $dll in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL) ;;
      *) fail "$program needs $dll, which Windows does not bring" ;;
    esac
  done
done
grep -q "The equitide developers" "$folder/LICENSE.txt" || fail "LICENSE.txt names no copyright holder"
listing=$(unzip -Z1 "$zip" 2>&1) || fail "cannot list $zip: $listing"
top=$(basename "$zip" .zip)
want=$(printf '%s\n' "$top/" $(printf "$top/%s\n" "${files[@]}" | LC_ALL=C sort))
[ "$listing" = "$want" ] || fail "$zip holds, in this order:"$'\n'"$listing"$'\n'"not:"$'\n'"$want"
# zipinfo's second and third columns: the zip's version and the system it
# was made on, whose owners and modes it keeps (fat: none).
systems=$(unzip -Zl "$zip" | awk -v top="$top/" 'index($NF, top) == 1 { print $3 }' | sort -u)
[ "$systems" = fat ] || fail "$zip's entries are made on '$systems', not fat, and keep the packing machine's modes"
finish "portable: $(du -k "$zip" | cut -f1) kB zip, $(cd "$folder" && du -k equitide.exe equitide-cli.exe | awk '{print $2 " " $1 " kB"}' | paste -sd, -)"

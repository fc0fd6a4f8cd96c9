#!/usr/bin/env bash
# The portable folder and its zip: the two programs, linked statically (they
# import only Windows' own DLLs), and the licences.
# Usage: portable.sh FOLDER ZIP
set -uo pipefail
folder=$1 zip=$2
source "$(dirname "$0")/../checks.sh"
for file in equitide.exe equitide-cli.exe LICENSE.txt DejaVuSans-LICENSE.txt; do
  [ -s "$folder/$file" ] || fail "no $file in $folder"
done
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
for file in equitide.exe equitide-cli.exe LICENSE.txt DejaVuSans-LICENSE.txt; do
  grep -qx "$top/$file" <<<"$listing" || fail "$zip lacks $top/$file: $listing"
done
finish "portable: $(du -k "$zip" | cut -f1) kB zip, $(cd "$folder" && du -k equitide.exe equitide-cli.exe | awk '{print $2 " " $1 " kB"}' | paste -sd, -)"

#!/usr/bin/env bash
# The build setting EQUITIDE_FACE_FILE and its check at configure time
# (cmake/FaceFile.cmake, run as a script as the configure runs it): the
# shipped face and a byte-for-byte copy of it elsewhere (the system's, where
# fonts-dejavu-core is installed) pass quietly; another TrueType file passes
# with the warning that the labels may differ from the reference pictures;
# a missing file, a file that is no TrueType face and an empty setting stop
# the configure with one clear message.
#   face-file.sh CMAKE SOURCE-TREE
set -uo pipefail
cmake=$1
tree=$2
source "$(dirname "$0")/../support/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shipped=$tree/resources/fonts/DejaVuSans.ttf
cp "$shipped" "$scratch/copy.ttf"
# The same face with one byte more: another file to the check.
cp "$shipped" "$scratch/changed.ttf"
printf '\0' >>"$scratch/changed.ttf"
cp "$tree/resources/fonts/LICENSE" "$scratch/not-a-face.ttf"
same="the shipped DejaVu Sans byte for byte"
differs="may differ from the reference pictures"

# name|file|expected status (0 or not)|a line the output must hold
cases=(
  "the shipped copy|$shipped|0|$same"
  "a copy of it elsewhere|$scratch/copy.ttf|0|$same"
  "another file|$scratch/changed.ttf|0|$differs"
  "a missing file|$scratch/missing.ttf|1|which is not a file"
  "a file that is no face|$scratch/not-a-face.ttf|1|which is not a TrueType face"
  "an empty setting||1|EQUITIDE_FACE_FILE is empty"
)
system=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if cmp -s "$system" "$shipped"; then
  cases+=("the system's copy|$system|0|$same")
fi

for entry in "${cases[@]}"; do
  IFS='|' read -r name file want message <<<"$entry"
  status=0
  output=$("$cmake" -DEQUITIDE_FACE_FILE="$file" -P "$tree/cmake/FaceFile.cmake" 2>&1) || status=$?
  flat=$(tr -s ' \n' ' ' <<<"$output")
  if [[ $want == 0 && $status != 0 ]] || [[ $want != 0 && $status == 0 ]]; then
    fail "$name: status $status:"$'\n'"$output"
  elif [[ $flat != *"$message"* ]]; then
    fail "$name: no '$message' in:"$'\n'"$output"
  elif [[ $message == "$same" && $flat == *"$differs"* ]]; then
    fail "$name: warned that the labels may differ:"$'\n'"$output"
  fi
done
finish "face file: ${#cases[@]} cases"

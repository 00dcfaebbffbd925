#!/usr/bin/env bash
# The seam between the back end and the toolkit: in tolvy/application only the *_darwin_native files see the
# toolkit, directly or through the headers they include, and a room reaches another room's native side only
# from its own native files. Tests and fuzz targets may. Prints each breach and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each project file's project includes, read in one pass: "file include".
declare -A includesOf=()
# Quoted and angle-bracket includes alike: either form reaches the same header.
while IFS=: read -r file inc; do
  inc=${inc#*tolvy/}
  inc="tolvy/${inc%[\">]*}"
  includesOf[$file]+="$inc "
done < <(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]tolvy/[^">]*[">]' tolvy examples tests 2>/dev/null || true)

declare -A reaches=()  # header -> the toolkit header it leads to, "" for none, "?" while being looked at

# Sets found to the first toolkit header file $1 includes, directly or through other project headers.
toolkitOf() {
  local file=$1 inc
  for inc in ${includesOf[$file]-}; do
    if [[ $inc == tolvy/toolkit/* ]]; then
      found=$inc
      return
    fi
    if [[ -z ${reaches[$inc]+x} ]]; then
      reaches[$inc]="?"
      toolkitOf "$inc"
      reaches[$inc]=$found
    fi
    if [[ ${reaches[$inc]} != "" && ${reaches[$inc]} != "?" ]]; then
      found=${reaches[$inc]}
      return
    fi
  done
  found=""
}

breaches=0
while IFS= read -r file; do
  [[ $file == *_darwin_native.* ]] && continue
  toolkitOf "$file"
  if [[ -n $found ]]; then
    echo "$file: sees the toolkit ($found) outside a *_darwin_native file"
    breaches=$((breaches + 1))
  fi
  for inc in ${includesOf[$file]-}; do
    if [[ $inc == *_darwin_native.hpp && $(dirname "$inc") != "$(dirname "$file")" ]]; then
      echo "$file: includes $inc, the native side of another room"
      breaches=$((breaches + 1))
    fi
  done
done < <(find tolvy/application \( -name '*.cpp' -o -name '*.hpp' \) | grep -Ev '_(test|fuzz)\.cpp$' | sort)

if ((breaches > 0)); then
  echo "check-rooms: $breaches breach(es) of the room rule" >&2
  exit 1
fi
echo "check-rooms: ok"

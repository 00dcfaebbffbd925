#!/usr/bin/env bash
# The seam between the back end and the toolkit: in tolvy/application, tolvy/internal and tolvy/updater only
# the *_darwin_native files see the toolkit, directly or through the headers they include, and a room
# reaches another room's native side only from its own native files. Tests, fuzz targets and test support
# (testing/) may. Below the seam, the toolkit's model knows no GTK. Prints each breach and fails when there
# is one.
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
done < <(find tolvy/application tolvy/internal tolvy/updater \( -name '*.cpp' -o -name '*.hpp' \) |
  grep -Ev '_(test|fuzz)\.cpp$|/testing/' | sort)

# The toolkit's model (tolvy/toolkit/ and its headless face) compiles against no GTK: it includes neither a
# GTK, GDK or WebKitGTK header nor a header of the GTK face, and its library does not link them. face.cpp,
# which chooses the face, is the one file that knows the GTK face. Nor does the model reach the Driver.
while IFS= read -r file; do
  while IFS= read -r inc; do
    if [[ $inc == '<gtk/'* || $inc == '<gdk/'* || $inc == '<gdk-pixbuf/'* || $inc == '<webkit2/'* ||
          $inc == '<X11/'* ]]; then
      echo "$file: the toolkit's model includes $inc"
      breaches=$((breaches + 1))
    elif [[ $inc == *tolvy/toolkit/gtk/* && $file != tolvy/toolkit/face.cpp ]]; then
      echo "$file: the toolkit's model includes the GTK face ($inc); only face.cpp knows it"
      breaches=$((breaches + 1))
    elif [[ $inc == *tolvy/toolkit/driver/* && $file != *_test.cpp ]]; then
      echo "$file: the toolkit's model includes the Driver ($inc)"
      breaches=$((breaches + 1))
    fi
  done < <(grep -oE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*[">]' "$file" |
             sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//' || true)
done < <(find tolvy/toolkit -maxdepth 1 \( -name '*.cpp' -o -name '*.hpp' \); find tolvy/toolkit/headless \( -name '*.cpp' -o -name '*.hpp' \))
if grep -nE 'PkgConfig::(GTK3|WEBKITGTK)|tolvy_find_gtk|gtk\+-3\.0|webkit2gtk' tolvy/toolkit/CMakeLists.txt; then
  echo "tolvy/toolkit/CMakeLists.txt: the toolkit's model library links GTK; only the GTK face (gtk/) may"
  breaches=$((breaches + 1))
fi

if ((breaches > 0)); then
  echo "check-rooms: $breaches breach(es) of the room rule" >&2
  exit 1
fi
echo "check-rooms: ok"

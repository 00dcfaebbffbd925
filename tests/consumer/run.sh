#!/usr/bin/env bash
# Installs a built Tolvy into a fresh prefix, builds the greeter and the header check against that prefix
# alone from clean build folders, and runs the greeter's check.
#   tests/consumer/run.sh <Tolvy's build folder> <work folder, emptied first> [compiler launcher]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
work="$2"
launcher="${3:-}"

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix")
if [ -n "$launcher" ]; then
  configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi

echo "== the greeter, against $prefix"
cmake -S "$here" -B "$work/greeter" "${configure[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/greeter.log"
cmake --build "$work/greeter" -j 2
cmake --install "$work/greeter" >>"$work/greeter.log"
"$prefix/bin/greeter_check"

echo "== each installed header on its own"
cmake -S "$here/headers" -B "$work/headers" "${configure[@]}" -DCMAKE_BUILD_TYPE= >"$work/headers.log"
cmake --build "$work/headers" -j 2
echo "consumer: every step passed"

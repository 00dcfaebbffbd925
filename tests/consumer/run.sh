#!/usr/bin/env bash
# Installs a built Tolvy into a fresh prefix, checks that it names nothing of the build, moves the prefix,
# builds the greeter, the README's first application and the header check against the moved prefix alone
# from clean build folders, runs their checks (and the README's application without a display), and
# configures the tree with BUILD_TESTING=OFF without GoogleTest.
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

echo "== the installed package names nothing of the build or of the compiler's private folders"
# The exported targets name libraries by name; the libraries hold no path into the build tree.
if grep -rlF -e "$build" -e "libbacktrace.a" "$prefix/lib/cmake"; then
  echo "consumer: the package's CMake files name the build or a compiler file" >&2
  exit 1
fi
if grep -rlF "$build/toolkit-bin" "$prefix"; then
  echo "consumer: the installed files name the build's folder of the toolkit's programs" >&2
  exit 1
fi

# The prefix moves after installing: what is configured against it afterwards follows it.
mv "$prefix" "$work/moved"
prefix="$work/moved"

configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix")
if [ -n "$launcher" ]; then
  configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi

echo "== the greeter, against $prefix"
cmake -S "$here" -B "$work/greeter" "${configure[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/greeter.log"
cmake --build "$work/greeter" -j 2
cmake --install "$work/greeter" >>"$work/greeter.log"
"$prefix/bin/greeter_check"

echo "== the README's first application, as written there"
hello="$work/hello-src"
mkdir -p "$hello/frontend"
awk -v dir="$hello" '
  /^<!-- file: hello\/.* -->$/ { name = substr($3, 7); next }
  /^```/ && name != "" && !inside { inside = 1; file = dir "/" name; printf "" > file; next }
  /^```/ && inside { inside = 0; close(file); name = ""; next }
  inside { print > file }
' "$here/../../README.md"
for f in CMakeLists.txt hello.hpp hello.cpp main.cpp check.cpp frontend/index.html; do
  [ -s "$hello/$f" ] || { echo "consumer: the README has no hello/$f" >&2; exit 1; }
done
cmake -S "$hello" -B "$work/hello" "${configure[@]}" >"$work/hello.log"
cmake --build "$work/hello" -j 2
"$work/hello/hello_check"
# Without a display it says once that it runs headless, and runs on.
env -u DISPLAY -u WAYLAND_DISPLAY -u TOLVY_TOOLKIT "$work/hello/hello" 2>"$work/hello.err" &
hello_pid=$!
for _ in $(seq 100); do
  grep -q "running headless" "$work/hello.err" && break
  sleep 0.1
done
alive=0
kill -0 "$hello_pid" 2>/dev/null && alive=1
kill "$hello_pid" 2>/dev/null || true
wait "$hello_pid" 2>/dev/null || true
if ! grep -q "no display could be opened: running headless" "$work/hello.err" || [ "$alive" != 1 ]; then
  echo "consumer: hello without a display did not say it runs headless, or did not run on:" >&2
  cat "$work/hello.err" >&2
  exit 1
fi

echo "== the libraries alone: no GoogleTest and no test targets with -DBUILD_TESTING=OFF"
cmake -S "$(dirname "$(dirname "$here")")" -B "$work/library-only" -G Ninja -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/library-only.log"
if cmake --build "$work/library-only" --target help | grep -E '_test(:|$)|gtest|tolvy_test_app|tolvy_updater_testing'; then
  echo "consumer: BUILD_TESTING=OFF still has test targets" >&2
  exit 1
fi

echo "== each installed header on its own"
cmake -S "$here/headers" -B "$work/headers" "${configure[@]}" -DCMAKE_BUILD_TYPE= >"$work/headers.log"
cmake --build "$work/headers" -j 2
echo "consumer: every step passed"

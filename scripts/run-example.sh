#!/usr/bin/env bash
# Installs what is missing, builds the window example and opens its window on the user's display. Without a
# display it runs the example under Xvfb, saves a picture of its window once the page shows the back end's first
# server tick (about 7 s after the start) and prints the picture's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target window-example window-shot
example=build/default/examples/window/window-example

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$example" "$@"
fi

echo "No display: running the example under Xvfb and saving a picture of its window."
source scripts/display.sh
shot="$PWD/build/default/window-example.png"
"$example" "$@" >"$engine_state/example.log" 2>&1 &
example_pid=$!
status=0
build/default/examples/window/window-shot "Tolvy Window Example" "$shot" 60 \
  "$engine_state/example.log" "Emitted server-tick event" || status=$?
kill "$example_pid" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  cat "$engine_state/example.log" >&2
  exit "$status"
fi
echo "$shot"

#!/usr/bin/env bash
# Installs what is missing, builds the window example and opens its window on the user's display. Without a
# display it runs the example under Xvfb, saves a picture of its window and prints the picture's path.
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
shot="$PWD/build/default/window-example.png"
dir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
# Xvfb writes the display number it chose once it takes clients.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 number <&3 || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
exec 3<&-
export DISPLAY=":$number" NO_AT_BRIDGE=1
export XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config"
"$example" "$@" >"$dir/example.log" 2>&1 &
pids+=($!)
if ! build/default/examples/window/window-shot "Tolvy Window Example" "$shot" 60; then
  cat "$dir/example.log" >&2
  exit 1
fi
echo "$shot"

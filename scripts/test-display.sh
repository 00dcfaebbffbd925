#!/usr/bin/env bash
# test-display.sh start|stop FILE: the display of a ctest run's engine tests (the CTest fixture
# "engine_display"), and display.sh's. Without DISPLAY, start runs Xvfb on a free display number and writes
# its name and process to FILE (":N PID"), which the engine tests read; stop ends that Xvfb. With a display,
# start only removes FILE: the tests use the display they were given.
set -euo pipefail
what=${1:-}
file=${2:-}
[ -n "$file" ] || { echo "usage: test-display.sh start|stop FILE" >&2; exit 2; }

case "$what" in
  start)
    rm -f "$file"
    [ -z "${DISPLAY:-}" ] || exit 0
    for n in $(seq 90 140); do
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
      # Its own session, so that it outlives this script and only stop ends it.
      setsid Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
        printf ':%s %s\n' "$n" "$pid" >"$file"
        exit 0
      fi
    done
    echo "test-display.sh: could not start Xvfb" >&2
    exit 1
    ;;
  stop)
    [ -e "$file" ] || exit 0
    read -r _ pid <"$file" || true
    rm -f "$file"
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    ;;
  *)
    echo "usage: test-display.sh start|stop FILE" >&2
    exit 2
    ;;
esac

# Sourced by the test scripts: gives the tests a display and the engine fresh state. Without DISPLAY, it
# starts Xvfb on a free display number and stops it when the sourcing shell exits.
engine_state=$(mktemp -d "${TMPDIR:-/tmp}/tolvy-engine.XXXXXX")
export XDG_CACHE_HOME="$engine_state/cache" XDG_DATA_HOME="$engine_state/data" XDG_CONFIG_HOME="$engine_state/config"
# The accessibility bus is not there on a bare display; without this GTK warns on every start.
export NO_AT_BRIDGE=1
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      break
    fi
    xvfb_pid=
  done
  [ -n "${DISPLAY:-}" ] || { echo "display.sh: could not start Xvfb" >&2; exit 1; }
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$engine_state"' EXIT

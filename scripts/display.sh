# Sourced by the test scripts: gives the tests a display and the engine fresh state. Without DISPLAY, it
# starts Xvfb on a free display number (through test-display.sh) and stops it when the sourcing shell exits.
engine_state=$(mktemp -d "${TMPDIR:-/tmp}/tolvy-engine.XXXXXX")
export XDG_CACHE_HOME="$engine_state/cache" XDG_DATA_HOME="$engine_state/data" XDG_CONFIG_HOME="$engine_state/config"
# The accessibility bus is not there on a bare display; without this GTK warns on every start.
export NO_AT_BRIDGE=1
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  # Sourced from the repository's root, as every caller does.
  bash scripts/test-display.sh start "$engine_state/display" || exit 1
  read -r DISPLAY xvfb_pid <"$engine_state/display"
  export DISPLAY
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$engine_state"' EXIT

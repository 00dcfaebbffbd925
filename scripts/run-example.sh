#!/usr/bin/env bash
# Installs what is missing, builds the example application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
if [ ! -f examples/server/CMakeLists.txt ]; then
  cmake --build --preset default
  echo "The example application is not there yet."
  exit 0
fi
cmake --build --preset default --target server-example
exec build/default/examples/server/server-example "$@"

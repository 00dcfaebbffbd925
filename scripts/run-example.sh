#!/usr/bin/env bash
# Installs what is missing, builds the example application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target server-example
exec build/default/examples/server/server-example "$@"

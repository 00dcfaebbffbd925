#!/usr/bin/env bash
# Installs what is missing, builds everything with the default preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only the native files talk to the toolkit (the room rule).
scripts/check-rooms.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default --parallel "$(nproc)" "$@"

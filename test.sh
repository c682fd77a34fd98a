#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (sanitizers on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
if [[ ! -f build/dev/CMakeCache.txt ]]; then
  cmake --preset dev
fi
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev -j "$(nproc)"

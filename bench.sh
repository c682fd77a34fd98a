#!/usr/bin/env bash
# Builds the release preset with the benchmarks in build/release and runs every benchmark.
# Extra arguments go to each benchmark program (e.g. --benchmark_filter=Scale).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh libbenchmark-dev
cmake --preset release -DQV_BENCH=ON
cmake --build --preset release -j "$(nproc)"
for program in build/release/bench/bench_*; do
  [[ -x $program ]] || continue
  echo "== ${program##*/}"
  "$program" "$@"
done

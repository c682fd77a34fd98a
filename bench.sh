#!/usr/bin/env bash
# Builds the release preset with the benchmarks in build/release and runs every benchmark, then
# prints the closing table of the paired cases: one line `ratio CASE QV_MS REFERENCE_MS RATIO`
# per case (medians; RATIO below 1 means qv is faster than the reference library).
# Extra arguments go to each benchmark program (e.g. --benchmark_filter=Gif).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh libbenchmark-dev libgif-dev
cmake --preset release -DQV_BENCH=ON
cmake --build --preset release -j "$(nproc)"
ratios=$(mktemp)
trap 'rm -f "$ratios"' EXIT
for program in build/release/bench/bench_*; do
  [[ -x $program ]] || continue
  echo "== ${program##*/}"
  "$program" "$@" | while IFS= read -r line; do
    if [[ $line == "ratio "* ]]; then echo "$line" >>"$ratios"; else echo "$line"; fi
  done
done
echo "== ratios (qv / reference)"
echo "ratio CASE QV_MS REFERENCE_MS RATIO"
cat "$ratios"

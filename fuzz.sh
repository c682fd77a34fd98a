#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers in build/fuzz and runs one
# target on its corpus for a given number of seconds.
#   ./fuzz.sh TARGET [SECONDS] [libFuzzer options...]     e.g. ./fuzz.sh pnm 60
# New inputs go to build/fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET are only read);
# a crash, leak or hang is saved under build/fuzz/artifacts/TARGET/ and replays with
#   build/fuzz/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")"

# Every fuzz/*.cpp but the replay driver is a target.
targets=()
for f in fuzz/*.cpp; do
  name=$(basename "$f" .cpp)
  [[ "$name" == replay_main ]] || targets+=("$name")
done
if [[ $# -lt 1 || ! " ${targets[*]} " == *" $1 "* ]]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]; targets: ${targets[*]}" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

scripts/deps.sh clang libclang-rt-14-dev
build=build/fuzz
if [[ ! -f $build/CMakeCache.txt ]]; then
  # Optimised like a release build but with assertions kept.
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQV_SANITIZE=ON -DQV_FUZZ=ON
fi
cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
export UBSAN_OPTIONS=print_stacktrace=1
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
  -print_final_stats=1 "$@" "$corpus" "fuzz/corpus/$target"

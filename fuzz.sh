#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers in build/fuzz and runs one
# target, or all of them, on their corpora for a given number of seconds.
#   ./fuzz.sh TARGET [SECONDS] [libFuzzer options...]     e.g. ./fuzz.sh pnm 60
#   ./fuzz.sh all [SECONDS] [libFuzzer options...]        every target, several at once
# Each run keeps to 2 GB of memory and 10 seconds an input (as a 32-bit browser process must).
# New inputs go to build/fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET are only read);
# a crash, leak, hang or memory blow-up is saved under build/fuzz/artifacts/TARGET/ and
# replays with
#   build/fuzz/fuzz/fuzz_TARGET FILE
# `all` writes each target's output to build/fuzz/logs/TARGET.log and answers non-zero when a
# target found something.
set -euo pipefail
cd "$(dirname "$0")"

# Every fuzz/*.cpp but the replay driver is a target.
targets=()
for f in fuzz/*.cpp; do
  name=$(basename "$f" .cpp)
  [[ "$name" == replay_main ]] || targets+=("$name")
done
if [[ $# -lt 1 || ( "$1" != all && ! " ${targets[*]} " == *" $1 "* ) ]]; then
  echo "usage: $0 TARGET|all [SECONDS] [libFuzzer options...]; targets: ${targets[*]}" >&2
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
export UBSAN_OPTIONS=print_stacktrace=1
# Freed memory goes back to the system every second, so that one large input after another
# does not keep the process's size at the sum of their peaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=1000}

run() {
  local name=$1
  shift
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  # A file may make a reader hold up to the pixel budget (512 MiB, for instance the band
  # checkpoints of a page claiming a hundred million rows); the sanitizers' redzones, shadow
  # and quarantine more than double that, so the limit leaves room for it.
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus" "fuzz/corpus/$name"
}

if [[ $target != all ]]; then
  cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"
  run "$target" "$@"
  exit
fi

cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j "$(nproc)"
logs=$build/logs
mkdir -p "$logs"
# Half the cores fuzz at a time, each target on one.
jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
failed=()
pids=()
names=()
wait_one() {
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then echo "clean: $name"; else echo "FOUND: $name (see $logs/$name.log)"; failed+=("$name"); fi
}
for name in "${targets[@]}"; do
  [[ ${#pids[@]} -ge $jobs ]] && wait_one
  run "$name" "$@" >"$logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
while [[ ${#pids[@]} -gt 0 ]]; do wait_one; done
[[ ${#failed[@]} -eq 0 ]] || { echo "findings in: ${failed[*]}"; exit 1; }

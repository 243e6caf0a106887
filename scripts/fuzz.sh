#!/usr/bin/env bash
# Builds the fuzzing programs (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS
# (default 60), niced, at most KB_FUZZ_JOBS (default 2) at a time. Prints per
# target its executions and its findings.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (targets: tests/Fuzz/targets/*.cpp)
#
# SECONDS 0 runs each target once on its seeds and kept inputs, without
# fuzzing: scripts/test.sh does this, so that the programs keep building with
# Debian's clang (older than g++ in the C++20 it takes) and keep running.
#
# Each run starts from the target's seeds (made by the game's encoders), its
# kept inputs (tests/Fuzz/regressions/<target>/) and the corpus of earlier
# runs (build-fuzz/fuzzing/<target>/corpus). A finding is written to
# build-fuzz/fuzzing/<target>/findings/; once the fault is mended, copy the
# input to tests/Fuzz/regressions/<target>/, where the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${KB_FUZZ_JOBS:-2}
# Absolute: the programs work in a scratch directory of their own. A replay
# starts afresh each time, from nothing but the seeds and kept inputs.
work=$PWD/build-fuzz/fuzzing
if [ "$seconds" -eq 0 ]; then
  work=$PWD/build-fuzz/replay
  rm -rf "$work"
fi

# clang with its libFuzzer and sanitizer runtimes comes with the set-up.
./scripts/setup.sh

cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKB_FUZZ=ON -DKB_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" > /dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in tests/Fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz.sh: no fuzzing target found" >&2; exit 1; fi
programs=()
for target in "${targets[@]}"; do programs+=("fuzz_$target"); done
nice cmake --build build-fuzz -j"${KB_FUZZ_BUILD_JOBS:-4}" --target "${programs[@]}"

fuzz_one() {
  local target=$1
  local dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/findings"
  KB_FUZZ_SEEDS="$dir/corpus" "build-fuzz/fuzz_$target" > /dev/null 2>&1
  if [ -d "tests/Fuzz/regressions/$target" ]; then cp -f "tests/Fuzz/regressions/$target"/* "$dir/corpus/" 2> /dev/null || true; fi
  local options=(-print_final_stats=1 -close_fd_mask=1 -timeout=60 -rss_limit_mb=2560 -artifact_prefix="$dir/findings/")
  # -max_total_time=0 would mean no limit; -runs=0 runs the corpus only.
  if [ "$seconds" -eq 0 ]; then options+=(-runs=0); else options+=(-max_total_time="$seconds"); fi
  if [ -f "tests/Fuzz/dictionaries/$target.dict" ]; then options+=(-dict="$PWD/tests/Fuzz/dictionaries/$target.dict"); fi
  nice -n 10 "build-fuzz/fuzz_$target" "${options[@]}" "$dir/corpus" > "$dir/log" 2>&1 || true
  local executions findings
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | awk '{print $2}')
  findings=$(find "$dir/findings" -type f | wc -l)
  echo "$target: executions ${executions:-0}, findings $findings" > "$dir/summary"
  # A program that ran no input (it did not start, or died before its
  # statistics) tested nothing: that is a failure, not a clean run.
  if [ "${executions:-0}" -eq 0 ]; then echo "$target: ran no input" >> "$dir/summary"; fi
}

running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for target in "${targets[@]}"; do
  cat "$work/$target/summary"
  if ! grep -q "findings 0$" "$work/$target/summary" || grep -q "ran no input" "$work/$target/summary"; then
    status=1
    grep -E -A12 '^==[0-9]+==ERROR|runtime error' "$work/$target/log" | head -n 40 || true
  fi
done
exit $status

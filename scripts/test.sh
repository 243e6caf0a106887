#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test:
# a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build for the tests where threads meet (names with "Threads");
# then builds the fuzzing programs with clang and runs each on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
# failure_summary DIR: the failed assertions of the last test run in DIR,
# last in the log, where a long run's output is easiest to find.
failure_summary() {
  local log=$1/Testing/Temporary/LastTest.log
  echo "== failed assertions in $1"
  grep -E -A8 ': Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error|ThreadSanitizer|Timeout' "$log" \
    | grep -v -E '^\[ +(OK|RUN) +\]' | head -n 120 || true
}
# run_suite DIR FILTER TARGET CMAKE-ARGS...: builds TARGET ("all" for
# everything) and runs the tests matching FILTER (all when empty). A new
# build directory uses Ninja (scripts/setup.sh installs it); one made
# earlier keeps the generator it was made with, and gets its tests turned on
# whatever configured it before (scripts/run.sh shares build/). A run that
# finds no test fails: an empty pass is never a green one.
run_suite() {
  local dir=$1; shift
  local filter=$1; shift
  local target=$1; shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja > /dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_BUILD_TESTS=ON "$@" > /dev/null
  echo "build $dir: $target"
  local start=$SECONDS
  cmake --build "$dir" -j"$jobs" --target "$target"
  echo "build $dir: $((SECONDS - start)) s"
  start=$SECONDS
  if ! (cd "$dir" && ctest -j"$jobs" --no-tests=error --output-on-failure --timeout 600 ${filter:+-R "$filter"}); then
    echo "tests $dir: $((SECONDS - start)) s, failed"
    failure_summary "$dir"
    exit 8
  fi
  echo "tests $dir: $((SECONDS - start)) s"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
# Leaks that system libraries keep for the life of a process (see the file).
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== tests"
run_suite build "" all -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
# Sanitizer builds: -O1 and light debug info keep a 2-core CI run short while
# still naming every frame of a report.
sanitized="-O1 -g1 -DNDEBUG"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The test programs and what their tests start (server, client, assets); the
# benchmarks were built by the normal pass, and no test runs them.
run_suite build-asan "" test_programs -DKB_SANITIZE=address -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitized"
# Only the test programs that hold threaded tests are built for this pass.
echo "== threaded tests under ThreadSanitizer"
run_suite build-tsan "Threads" threaded_tests -DKB_SANITIZE=thread -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitized"
# Debian's clang takes less of C++20 than g++ does: the fuzzing programs are
# built with it here, so that scripts/fuzz.sh keeps working.
echo "== fuzzing programs (clang) on their seeds and kept inputs"
start=$SECONDS
KB_FUZZ_BUILD_JOBS=$jobs KB_FUZZ_JOBS=$jobs ./scripts/fuzz.sh 0
echo "fuzzing programs: $((SECONDS - start)) s"
echo "== all tests passed"

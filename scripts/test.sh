#!/usr/bin/env bash
# Sets up a fresh machine, builds velkar three times (a normal build, one
# with AddressSanitizer and UndefinedBehaviorSanitizer, and one with
# ThreadSanitizer) and runs the whole test suite in each.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

bash scripts/deps.sh

run_suite() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DVELKAR_WERROR=ON "$@"
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}

echo "== normal build =="
run_suite "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (ASan + UBSan) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELKAR_SANITIZE=ON -DVELKAR_BUILD_BENCH=OFF
echo "== thread sanitizer build (TSan) =="
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_suite "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKAR_TSAN=ON -DVELKAR_BUILD_BENCH=OFF

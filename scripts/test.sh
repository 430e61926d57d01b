#!/usr/bin/env bash
# Sets up a fresh machine, builds velkar three times (a normal build, one
# with AddressSanitizer and UndefinedBehaviorSanitizer, and one with
# ThreadSanitizer) and runs the whole test suite in each, then installs the
# Python package into a virtual environment and runs its tests.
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
echo "== Python package =="
# Installed with Debian's Python (not a pyenv one that may come first on
# PATH) into a virtual environment that sees Debian's numpy, pandas,
# matplotlib and dask; the compiled module is built in build/python.
VENV="$ROOT/build/venv"
if [ ! -x "$VENV/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$VENV"
fi
(cd "$ROOT" && PIP_DISABLE_PIP_VERSION_CHECK=1 "$VENV/bin/python" -m pip install --no-build-isolation .)
# Run from outside the source tree, so that the installed package is the one imported.
(cd "$ROOT/build" && VELKAR_PROGRAM="$ROOT/build/release/app/velkar" "$VENV/bin/python" -m pytest -q "$ROOT/python/tests")

#!/usr/bin/env bash
# The development loop: one RelWithDebInfo build in build/dev, then the
# core tests.  Arguments go to ctest in place of the default "-L core",
# for example:
#
#   scripts/check.sh                 # build, then ctest -L core
#   scripts/check.sh -L ephem        # the loader's tests
#   scripts/check.sh -R PlacesRules  # tests whose names match
#
# JOBS sets the parallel jobs of the build and of ctest (default: every
# processor).  Packages are installed only when missing (scripts/deps.sh);
# scripts/test.sh runs the three full builds of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build/dev"
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

bash scripts/deps.sh

# Configured once; later builds re-run CMake by themselves when a
# CMakeLists.txt changes.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKAR_WERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
fi
cmake --build "$BUILD" -j "$JOBS"

if [ $# -eq 0 ]; then set -- -L core; fi
cd "$BUILD"
# A mistyped label or name selects nothing: fail rather than pass.
ctest --output-on-failure --no-tests=error -j "$JOBS" "$@"

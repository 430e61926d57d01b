#!/usr/bin/env bash
# Sets up a fresh machine (installs missing Debian packages through
# scripts/deps.sh), builds velkar and runs `velkar ephem check` on the
# bundled DE405 ephemeris.  Extra arguments are passed to `velkar ephem
# check` (e.g. a FILE to check instead of the bundled one).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

bash scripts/deps.sh
cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS" --target velkar_cli >/dev/null
exec "$ROOT/build/release/tools/velkar" ephem check "$@"

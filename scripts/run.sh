#!/usr/bin/env bash
# Sets up a fresh machine (installs missing Debian packages through
# scripts/deps.sh), builds velkar and runs `velkar sky`: the Sun, the Moon,
# the planets and the bright stars above the horizon at the Royal
# Observatory Greenwich, now, from the bundled DE405 ephemeris.  Extra
# arguments are passed to `velkar sky` (e.g. --site paranal, --date
# 2026-12-20T21:00:00Z, --all, --format json).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

bash scripts/deps.sh
cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build/release" -j "$JOBS" --target velkar_cli >/dev/null
site=greenwich
for a in "$@"; do
  case $a in --site|--site=*) site="" ;; esac
done
exec "$ROOT/build/release/app/velkar" sky ${site:+--site "$site"} "$@"

#!/usr/bin/env bash
# Builds the ephemeris loader's libFuzzer targets (the three readers, and
# the whole-file check on damaged copies of a sound file) with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 30)
# FUZZ_SEED and FUZZ_RUNS make a run repeatable: with a fixed seed and a
# fixed number of runs each target explores the same inputs every time (CI
# uses this, so that its verdict does not depend on the machine's speed);
# the time limit then only caps a slow machine.
# Needs clang and libclang-rt-dev (Debian: clang-14, libclang-rt-14-dev).
# Exits nonzero when a target finds a crash, leak, hang or sanitizer report;
# the reproducer is left in build-fuzz/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_PER_TARGET=${1:-30}
OUT=$ROOT/build-fuzz
bash "$ROOT/scripts/deps.sh" clang libclang-rt-dev
CXX=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}
mkdir -p "$OUT"

FLAGS=(-std=c++17 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/include" -I"$ROOT/host/ephem" -I"$ROOT/src"
       -DVELKAR_FUZZ_DE_FILE="\"$ROOT/tests/data/de200_excerpt.bin\"")
LIB_SOURCES=("$ROOT"/src/*/*.cpp "$ROOT"/host/ephem/*.cpp)

# Seed corpora from the test fixtures.
seed() {
  local dir=$1; shift
  rm -rf "$dir"; mkdir -p "$dir"
  for f in "$@"; do cp "$f" "$dir/"; done
}
seed "$OUT/seeds_de_binary" "$ROOT"/tests/data/de200_excerpt.bin "$ROOT"/tests/data/de200_excerpt_be.bin
seed "$OUT/seeds_spk" "$ROOT"/tests/data/de405_excerpt.bsp
rm -rf "$OUT/seeds_de_ascii"; mkdir -p "$OUT/seeds_de_ascii"
{ cat "$ROOT"/tests/data/ascii405/header.405; printf '\n@@DATA@@\n'
  head -c 40000 "$ROOT"/tests/data/ascii405/ascp2000.405; } > "$OUT/seeds_de_ascii/excerpt"

# Damages of the DE200 excerpt for the check: one flip of a byte of the
# Moon's first coefficient, and one in a date.
rm -rf "$OUT/seeds_de_check"; mkdir -p "$OUT/seeds_de_check"
printf '\x28\x04\x00\x00\x01' > "$OUT/seeds_de_check/moon_low_bit"
printf '\x00\x00\x00\x00\x40' > "$OUT/seeds_de_check/date"

status=0
for target in de_binary spk de_ascii de_check; do
  echo "== fuzz_$target: building =="
  "$CXX" "${FLAGS[@]}" "${LIB_SOURCES[@]}" "$ROOT/fuzz/fuzz_$target.cpp" -o "$OUT/fuzz_$target"
  rm -rf "$OUT/$target/corpus"; mkdir -p "$OUT/$target/corpus"
  EXTRA=()
  if [ -n "${FUZZ_SEED:-}" ]; then EXTRA+=(-seed="$FUZZ_SEED"); fi
  if [ -n "${FUZZ_RUNS:-}" ]; then EXTRA+=(-runs="$FUZZ_RUNS"); fi
  echo "== fuzz_$target: running ${SECONDS_PER_TARGET}s ${EXTRA[*]} =="
  if ! (cd "$OUT/$target" && ASAN_OPTIONS=detect_leaks=1 \
        "$OUT/fuzz_$target" "${EXTRA[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        corpus "$OUT/seeds_$target" 2>&1 | tail -n 25); then
    echo "== fuzz_$target: FAILED (reproducer in $OUT/$target) =="
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets (the ephemeris loader's three readers and its
# small-body SPK reader, its
# whole-file check on damaged copies of a sound file, the almanac's readers
# of the leap-second table, the Earth orientation files and date text, and
# velkar batch's CSV reader) in a clang build
# of CMake's VELKAR_FUZZ (AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz/, and runs each for a bounded time.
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
CC=${FUZZ_CC:-$(command -v clang-14 || command -v clang)}
CXX=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}
mkdir -p "$OUT"

# The targets are CMake's (VELKAR_FUZZ): the loader's and the library's
# own objects, with their compile definitions, instrumented.
TARGETS=(de_binary spk small_body_spk de_ascii de_check leap_seconds eop date batch_csv
  minor_elements)
echo "== fuzz: configuring and building in $OUT =="
CC=$CC CXX=$CXX cmake -S "$ROOT" -B "$OUT" -DVELKAR_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DVELKAR_BUILD_TESTS=OFF -DVELKAR_BUILD_BENCH=OFF -DVELKAR_BUILD_EXAMPLES=OFF \
  -DVELKAR_BUILD_PYTHON=OFF >"$OUT/configure.log" || { cat "$OUT/configure.log"; exit 1; }
jobs=$(( $(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2) ))
cmake --build "$OUT" -j "$jobs" --target "${TARGETS[@]/#/fuzz_}" >"$OUT/build.log" 2>&1 ||
  { tail -n 40 "$OUT/build.log"; exit 1; }

# Seed corpora from the test fixtures.
seed() {
  local dir=$1; shift
  rm -rf "$dir"; mkdir -p "$dir"
  for f in "$@"; do cp "$f" "$dir/"; done
}
seed "$OUT/seeds_de_binary" "$ROOT"/tests/data/de200_excerpt.bin "$ROOT"/tests/data/de200_excerpt_be.bin
seed "$OUT/seeds_spk" "$ROOT"/tests/data/de405_excerpt.bsp
seed "$OUT/seeds_small_body_spk" "$ROOT"/tests/data/small_body.bsp
rm -rf "$OUT/seeds_de_ascii"; mkdir -p "$OUT/seeds_de_ascii"
{ cat "$ROOT"/tests/data/ascii405/header.405; printf '\n@@DATA@@\n'
  head -c 40000 "$ROOT"/tests/data/ascii405/ascp2000.405; } > "$OUT/seeds_de_ascii/excerpt"

# The time-data readers: the system's leap-second table and a small one;
# the finals2000A fixture and the first years of the bundled C04 series.
rm -rf "$OUT/seeds_leap_seconds"; mkdir -p "$OUT/seeds_leap_seconds"
if [ -r /usr/share/zoneinfo/leap-seconds.list ]; then
  cp /usr/share/zoneinfo/leap-seconds.list "$OUT/seeds_leap_seconds/"
fi
printf '#$\t3960835200\n#@\t3991593600\n2272060800\t10\t# 1 Jan 1972\n2287785600\t11\n' \
  > "$OUT/seeds_leap_seconds/small"
seed "$OUT/seeds_eop" "$ROOT"/tests/data/finals2000A_2016-04-30.txt
head -n 400 "$ROOT"/data/eopc04_IAU2000.62-now > "$OUT/seeds_eop/c04_head"

# Damages of the DE200 excerpt for the check: one flip of a byte of the
# Moon's first coefficient, and one in a date.
rm -rf "$OUT/seeds_de_check"; mkdir -p "$OUT/seeds_de_check"
printf '\x28\x04\x00\x00\x01' > "$OUT/seeds_de_check/moon_low_bit"
printf '\x00\x00\x00\x00\x40' > "$OUT/seeds_de_check/date"

# Dates of each form, and the edges of the leap second and the zones.
rm -rf "$OUT/seeds_date"; mkdir -p "$OUT/seeds_date"
i=0
for d in 2026-12-20T21:00:00.5Z "2026-12-20 22:00+01:30" 2016-12-31T23:59:60Z -4712-01-01 \
    9999-12-31T23:59:59.999999Z 2026-03-29T02:30 2026-10-25T02:30 jd:2460000.5 tt:100000000 now; do
  printf '%s' "$d" > "$OUT/seeds_date/$i"; i=$((i + 1))
done
# velkar batch's reader: the first byte chooses the piece size, the line
# limit and the stop rule; Gaia's ECSV excerpt and line-end forms follow.
rm -rf "$OUT/seeds_batch_csv"; mkdir -p "$OUT/seeds_batch_csv"
{ printf '\x3f'; cat "$ROOT"/tests/data/gaia_ecsv_excerpt.csv; } > "$OUT/seeds_batch_csv/ecsv"
printf '\x85name,ra,dec\r\n"a\nb",1,2\r3,4\n"x""y",5,6' > "$OUT/seeds_batch_csv/line_ends"
# Element files: the fixed-column excerpts and small JSON files of the two
# JSON forms (the real files are too large to seed with).
rm -rf "$OUT/seeds_minor_elements"; mkdir -p "$OUT/seeds_minor_elements"
cp "$ROOT"/tests/data/mpcorb_excerpt.dat "$ROOT"/tests/data/cometels_excerpt.txt \
  "$OUT/seeds_minor_elements/"
printf '%s' '{"signature":{"version":"1.0"},"fields":["full_name","e","a","i","om","w","ma","epoch_mjd","H","G"],"data":[["     1 Ceres (A801 AA)","0.0785","2.7658","10.588","80.25","73.42","291.4","60600","3.34","0.12"]]}' \
  > "$OUT/seeds_minor_elements/sbdb.json"
printf '%s' '[{"Designation_and_name":"12P/Pons-Brooks","Orbit_type":"P","Perihelion_dist":0.7807,"e":0.9546,"i":74.19,"Node":255.86,"Peri":198.99,"Year_of_perihelion":2024,"Month_of_perihelion":4,"Day_of_perihelion":21.1,"H":5.0,"G":4.0}]' \
  > "$OUT/seeds_minor_elements/comets.json"

status=0
for target in "${TARGETS[@]}"; do
  rm -rf "$OUT/$target/corpus"; mkdir -p "$OUT/$target/corpus"
  EXTRA=()
  if [ -n "${FUZZ_SEED:-}" ]; then EXTRA+=(-seed="$FUZZ_SEED"); fi
  if [ -n "${FUZZ_RUNS:-}" ]; then EXTRA+=(-runs="$FUZZ_RUNS"); fi
  echo "== fuzz_$target: running ${SECONDS_PER_TARGET}s ${EXTRA[*]} =="
  if ! (cd "$OUT/$target" && ASAN_OPTIONS=detect_leaks=1 \
        "$OUT/fuzz/fuzz_$target" "${EXTRA[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        corpus "$OUT/seeds_$target" 2>&1 | tail -n 25); then
    echo "== fuzz_$target: FAILED (reproducer in $OUT/$target) =="
    status=1
  fi
done
exit $status

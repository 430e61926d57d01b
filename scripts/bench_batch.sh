#!/usr/bin/env bash
# Benchmark (not a test): `velkar batch` on a generated catalog of
# 1 000 000 stars, whole runs, against the library on the same stars
# (bench/app_star_loop, timed around the placing only): the star batch
# velkar_star_places on one thread, and the app_star loop with its unit
# conversion; and the same catalog gzip-compressed.  With a site: the run
# with --site greenwich --place topocentric against the horizon batch
# velkar_star_horizon on one thread (topocentric places and their horizon
# coordinates), and the default run at the site (apparent places, whose
# horizon coordinates are of the topocentric ones).  All under the default
# model (iau2006; MODEL=iau1980 in the environment for the classic one),
# interleaved in the same run, three rounds; then `velkar sky` at a site,
# 20 runs.  Prints the medians and the ratios.  With BIG_ROWS=10000000 in
# the environment, also the peak resident memory of one run on that many
# rows (GNU time's maximum resident set size).
# Usage: scripts/bench_batch.sh [STARS]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
N=${1:-1000000}
MODEL=${MODEL:-iau2006}
B="$ROOT/build/release"
cmake -S "$ROOT" -B "$B" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$B" -j 3 --target velkar_cli app_star_loop >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$N" 'BEGIN { srand(42); print "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity";
  for (i = 0; i < n; i++) printf "%d,%.9f,%.9f,%.4f,%.4f,%.4f,%.3f\n", 4000000000 + i, 360 * rand(),
    atan2(2 * rand() - 1, 1) * 90 / 1.5707963, 40 * rand() - 20, 40 * rand() - 20, 10 * rand(), 100 * rand() - 50 }' \
  > "$work/stars.csv"
gzip -1 -c "$work/stars.csv" > "$work/stars.csv.gz"
date="2025-06-01T00:00:00Z"
tt=$("$B/app/velkar" time --date "$date" --format json 2>/dev/null | awk -F': ' '/"jd_tt"/ { gsub(/,/, "", $2); print $2 }')
run() {  # seconds of one whole run of velkar batch on $1 (options after it)
  local s e f=$1
  shift
  s=$(date +%s.%N)
  "$B/app/velkar" batch "$f" --date "$date" --model "$MODEL" "$@" > "$work/out.csv" 2>/dev/null
  e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
prog=() gz=() peer=() batch1=() topo=() site=() horizon1=()
for round in 1 2 3; do
  topo+=("$(run "$work/stars.csv" --site greenwich --place topocentric)")
  horizon1+=("$("$B/bench/app_star_loop" "$work/stars.csv" "$tt" "$MODEL" horizon | awk '{ print $1 }')")
  site+=("$(run "$work/stars.csv" --site greenwich)")
  prog+=("$(run "$work/stars.csv")")
  batch1+=("$("$B/bench/app_star_loop" "$work/stars.csv" "$tt" "$MODEL" batch | awk '{ print $1 }')")
  gz+=("$(run "$work/stars.csv.gz")")
  peer+=("$("$B/bench/app_star_loop" "$work/stars.csv" "$tt" "$MODEL" | awk '{ print $1 }')")
done
rows=$(($(wc -l < "$work/out.csv") - 1))
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
mp=$(median "${prog[@]}")
ml=$(median "${peer[@]}")
mb=$(median "${batch1[@]}")
mg=$(median "${gz[@]}")
mt=$(median "${topo[@]}")
mh=$(median "${horizon1[@]}")
ms=$(median "${site[@]}")
printf 'model %s\n' "$MODEL"
printf 'velkar batch, %d stars: %.3f s (rounds: %s), %d rows out\n' "$N" "$mp" "${prog[*]}" "$rows"
printf 'velkar batch, the same gzip-compressed: %.3f s (rounds: %s)\n' "$mg" "${gz[*]}"
printf 'library star batch, one thread, same stars: %.3f s (rounds: %s)\n' "$mb" "${batch1[*]}"
printf 'library app_star loop, same stars: %.3f s (rounds: %s)\n' "$ml" "${peer[*]}"
printf 'ratio program / star batch on one thread: %.2f\n' "$(echo "$mp / $mb" | bc -l)"
printf 'ratio program / app_star loop: %.2f\n' "$(echo "$mp / $ml" | bc -l)"
printf 'ratio gzip input / plain input: %.2f\n' "$(echo "$mg / $mp" | bc -l)"
printf 'velkar batch --site greenwich --place topocentric: %.3f s (rounds: %s)\n' "$mt" "${topo[*]}"
printf 'velkar batch --site greenwich (apparent places): %.3f s (rounds: %s)\n' "$ms" "${site[*]}"
printf 'library horizon batch, one thread, same stars: %.3f s (rounds: %s)\n' "$mh" "${horizon1[*]}"
printf 'ratio program at a site (topocentric) / horizon batch on one thread: %.2f\n' \
  "$(echo "$mt / $mh" | bc -l)"
printf 'ratio program at a site (apparent) / horizon batch on one thread: %.2f\n' \
  "$(echo "$ms / $mh" | bc -l)"
if [ -n "${BIG_ROWS:-}" ]; then
  awk -v n="$BIG_ROWS" 'BEGIN { srand(7); print "source_id,ra,dec,pmra,pmdec,parallax";
    for (i = 0; i < n; i++) printf "%d,%.9f,%.9f,%.4f,%.4f,%.4f\n", i, 360 * rand(),
      180 * rand() - 90, 40 * rand() - 20, 40 * rand() - 20, 10 * rand() }' > "$work/big.csv"
  /usr/bin/time -f '%M' -o "$work/rss" "$B/app/velkar" batch "$work/big.csv" --date "$date" \
    > /dev/null 2>&1
  printf 'velkar batch, %d rows: peak resident memory %.0f MB\n' "$BIG_ROWS" \
    "$(echo "$(cat "$work/rss") / 1024" | bc -l)"
fi
sky=()
for i in $(seq 20); do
  s=$(date +%s%N)
  "$B/app/velkar" sky --site greenwich --date "$date" --model "$MODEL" > /dev/null 2>&1
  e=$(date +%s%N)
  sky+=("$(( (e - s) / 1000 ))")
done
printf 'velkar sky at a site: median %.1f ms of 20 runs (min %.1f ms)\n' \
  "$(printf '%s\n' "${sky[@]}" | sort -n | sed -n 10p | awk '{ print $1 / 1000 }')" \
  "$(printf '%s\n' "${sky[@]}" | sort -n | head -1 | awk '{ print $1 / 1000 }')"

#!/usr/bin/env bash
# Benchmark and check (not a test): two builds of the velkar program, an
# older one and this tree's, on the same catalogs, interleaved.  First the
# outputs must be byte for byte the same: the suite's Gaia excerpt and
# random catalogs with the rows users hand it (missing, null and NaN
# fields, negative parallaxes, exponents, long digit strings, bad numbers,
# quoted and CRLF rows, too few or too many fields), under each
# --on-error, geocentric and at a site.  Then the whole-run times of both
# on 10^6 generated stars, plain and gzip, geocentric and at a site,
# ROUNDS rounds (default 5), medians, with the library's peers in the same
# rounds (bench/app_star_loop: the star batch and the horizon batch on one
# thread, timed around the call) and the ratios the program is held to.
# Usage: bench/compare_batch.sh OLD_PROGRAM NEW_PROGRAM
# (a program copied out of its build tree runs with LD_LIBRARY_PATH set to
# the folder of its libraries, and the ephemeris and time data named with
# --ephemeris, --eop and --leap-seconds, which this script passes to both).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OLD=$1
NEW=$2
ROUNDS=${ROUNDS:-5}
LOOP=${APP_STAR_LOOP:-$ROOT/build/release/bench/app_star_loop}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
date="2025-06-01T00:00:00Z"
data=(--ephemeris "$ROOT/data/de405.bin" --eop "$ROOT/data/eopc04_IAU2000.62-now"
  --leap-seconds "$ROOT/data/leap-seconds.list" --date "$date")
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(11)
def field(kind):
    r = rng.random()
    if r < 0.03: return rng.choice(["", "null", "NaN", "nan", " NULL ", "inf", "1e400", "abc", "1.5x", "+2", "-"])
    if r < 0.06: return "%.3e" % rng.uniform(-50, 50)
    if r < 0.08: return "%.20f" % rng.uniform(-5, 5)
    if kind == "ra": return "%.*f" % (rng.randint(0, 14), rng.uniform(0, 360))
    if kind == "dec": return "%.*f" % (rng.randint(0, 14), rng.uniform(-90, 90))
    if kind == "par": return "%.4f" % rng.uniform(-2, 30)
    return "%.*f" % (rng.randint(0, 6), rng.uniform(-200, 200))
for n in range(4):
    with open("%s/random%d.csv" % (work, n), "w", newline="") as f:
        f.write("source_id,ra,dec,pmra,pmdec,parallax,radial_velocity,ref_epoch\n")
        for i in range(20000):
            cells = [str(rng.randint(0, 1 << 62)), field("ra"), field("dec"), field("pm"),
                     field("pm"), field("par"), field("pm"),
                     rng.choice(["2016.0", "2015.5", "", "2000"])]
            if rng.random() < 0.01: cells.pop()
            if rng.random() < 0.01: cells.append("9")
            if n == 3 and rng.random() < 0.05: cells[0] = '"id, %d"' % i
            f.write(",".join(cells) + ("\r\n" if n == 2 else "\n"))
PY
cp "$ROOT/tests/data/gaia_ecsv_excerpt.csv" "$work/"
checked=0
for f in "$work"/gaia_ecsv_excerpt.csv "$work"/random*.csv; do
  for mode in stop skip mark; do
    for site in "" "--site greenwich" "--site greenwich --place topocentric"; do
      # shellcheck disable=SC2086
      "$OLD" batch "$f" "${data[@]}" --on-error "$mode" $site > "$work/old.out" 2> "$work/old.err" \
        && so=0 || so=$?
      # shellcheck disable=SC2086
      "$NEW" batch "$f" "${data[@]}" --on-error "$mode" $site > "$work/new.out" 2> "$work/new.err" \
        && sn=0 || sn=$?
      if [ "$so" != "$sn" ] || ! cmp -s "$work/old.out" "$work/new.out" \
          || ! cmp -s "$work/old.err" "$work/new.err"; then
        echo "DIFFERENT: $(basename "$f") --on-error $mode $site (status $so, $sn)"
        exit 1
      fi
      checked=$((checked + 1))
    done
  done
done
echo "outputs byte-identical in $checked runs"
awk -v n=1000000 'BEGIN { srand(42); print "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity";
  for (i = 0; i < n; i++) printf "%d,%.9f,%.9f,%.4f,%.4f,%.4f,%.3f\n", 4000000000 + i, 360 * rand(),
    atan2(2 * rand() - 1, 1) * 90 / 1.5707963, 40 * rand() - 20, 40 * rand() - 20, 10 * rand(), 100 * rand() - 50 }' \
  > "$work/stars.csv"
gzip -1 -c "$work/stars.csv" > "$work/stars.csv.gz"
secs() {  # seconds of one whole run: program, file, options
  local p=$1 s e
  shift
  s=$(date +%s.%N)
  "$p" batch "$@" "${data[@]}" > "$work/out.csv" 2> /dev/null
  e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}
tt=$("$NEW" time "${data[@]}" --format json 2>/dev/null | awk -F': ' '/"jd_tt"/ { gsub(/,/, "", $2); print $2 }')
declare -A t
cases=(plain gzip site)
for _ in $(seq "$ROUNDS"); do
  t[lib]+="$("$LOOP" "$work/stars.csv" "$tt" iau2006 batch | awk '{ print $1 }') "
  t[horizon]+="$("$LOOP" "$work/stars.csv" "$tt" iau2006 horizon | awk '{ print $1 }') "
  for c in "${cases[@]}"; do
    for which in old new; do
      p=$OLD
      [ "$which" = new ] && p=$NEW
      case $c in
        plain) t[$which.$c]+="$(secs "$p" "$work/stars.csv") " ;;
        gzip) t[$which.$c]+="$(secs "$p" "$work/stars.csv.gz") " ;;
        site) t[$which.$c]+="$(secs "$p" "$work/stars.csv" --site greenwich --place topocentric) " ;;
      esac
    done
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  printf '%-6s old %.3f s  new %.3f s  (old: %s; new: %s)\n' "$c" "$(median ${t[old.$c]})" \
    "$(median ${t[new.$c]})" "${t[old.$c]}" "${t[new.$c]}"
done
# shellcheck disable=SC2086
{
  lib=$(median ${t[lib]})
  hor=$(median ${t[horizon]})
  printf 'star batch, one thread %.3f s (%s); horizon batch, one thread %.3f s (%s)\n' \
    "$lib" "${t[lib]}" "$hor" "${t[horizon]}"
  for which in old new; do
    printf '%s: plain / star batch %.2f, gzip / plain %.2f, site / horizon batch %.2f\n' "$which" \
      "$(echo "$(median ${t[$which.plain]}) / $lib" | bc -l)" \
      "$(echo "$(median ${t[$which.gzip]}) / $(median ${t[$which.plain]})" | bc -l)" \
      "$(echo "$(median ${t[$which.site]}) / $hor" | bc -l)"
  done
}

#!/usr/bin/env python3
"""The package's star and planet paths timed in two builds, interleaved.

    python3 bench/python_before_after.py OLD_PYTHON NEW_PYTHON [--rounds 5] [--stars]

Each interpreter (a venv's python with one build of the package) runs the
same cases in a child process, the two alternating round after round so
that both see the same load; the medians of the rounds are printed, ns a
star or µs a date.  A child prints one JSON line of seconds per unit.
--stars times the star cases alone (with the library's units too, and the
all-threads figures divided by one thread's of the same round).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")
CHILD = r'''
import json, sys, time, warnings
import numpy as np
import velkar
sys.path.insert(0, sys.argv[1])
from bench_python import gaia_catalog as catalog  # the same stars as the full benchmark
warnings.simplefilter("ignore")
eph = velkar.Ephemeris()

gaia, near = catalog(1_000_000, 2), catalog(200_000, 3)
lib = {"ra": gaia["ra"] / 15.0, "dec": gaia["dec"], "pm_ra": gaia["pmra"] / 150.0,
       "pm_dec": gaia["pmdec"] / 10.0, "parallax": gaia["parallax"] / 1000.0,
       "radial_velocity": gaia["radial_velocity"]}
t = velkar.Time.utc("2026-03-20T03:00:00Z")
site = velkar.Site(-30.24, -70.74, 2200.0)
mars_dates = np.linspace(2451545.0, 2451545.0 + 3652.5, 20_000)
moon_dates = np.linspace(2451545.0, 2451545.0 + 3652.5, 4_000)
cases = {
    "eph.stars library units, 1 thread (ns a star)":
        (lambda: eph.stars(lib, t, units="library", threads=1), 1e9 / len(lib["ra"])),
    "eph.stars library units, all threads (ns a star)":
        (lambda: eph.stars(lib, t, units="library", threads=0), 1e9 / len(lib["ra"])),
    "eph.stars gaia units, 1 thread (ns a star)":
        (lambda: eph.stars(gaia, t, threads=1), 1e9 / len(gaia["ra"])),
    "eph.stars with a site, 1 thread (ns a star)":
        (lambda: eph.stars(near, t, site=site, threads=1), 1e9 / len(near["ra"])),
    "eph.stars with a site, all threads (ns a star)":
        (lambda: eph.stars(near, t, site=site, threads=0), 1e9 / len(near["ra"])),
    "eph.planet mars, 1 thread (us a date)":
        (lambda: eph.planet("mars", mars_dates, threads=1), 1e6 / len(mars_dates)),
    "eph.planet mars, physical fields read (us a date)":
        (lambda: eph.planet("mars", mars_dates, threads=1).magnitude, 1e6 / len(mars_dates)),
    "eph.planet moon, 1 thread (us a date)":
        (lambda: eph.planet("moon", moon_dates, threads=1), 1e6 / len(moon_dates)),
    "eph.planet moon, physical fields read (us a date)":
        (lambda: eph.planet("moon", moon_dates, threads=1).age_days, 1e6 / len(moon_dates)),
}
if sys.argv[2] == "stars":
    cases = {k: v for k, v in cases.items() if k.startswith("eph.stars")}
out = {}
for name, (f, scale) in cases.items():
    f()
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    out[name] = best * scale
# All threads over one thread within the round: both under the same load.
for name in [k for k in out if "all threads" in k]:
    one = name.replace("all threads", "1 thread")
    if one in out:
        out[name.replace(" (ns a star)", "") + " / 1 thread"] = out[name] / out[one]
print(json.dumps(out))
'''


def run(python, which):
    done = subprocess.run([python, "-c", CHILD, SCRIPTS, which], check=True, capture_output=True,
                          text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--stars", action="store_true", help="the star cases alone")
    args = ap.parse_args()
    samples = {"old": [], "new": []}
    for r in range(args.rounds):
        # Alternate which goes first, so that neither always follows the
        # other's warm caches.
        order = ("old", "new") if r % 2 == 0 else ("new", "old")
        for which in order:
            samples[which].append(run(getattr(args, which), "stars" if args.stars else "all"))
        print(f"round {r + 1} of {args.rounds} done ({time.strftime('%H:%M:%S')}, load "
              f"{os.getloadavg()[0]:.1f})", file=sys.stderr)
    print(f"load average at the end {os.getloadavg()[0]:.1f}")
    print(f"{'case':50s} {'before':>10s} {'after':>10s} {'after/before':>13s}")
    for name in samples["old"][0]:
        old = statistics.median(s[name] for s in samples["old"])
        new = statistics.median(s[name] for s in samples["new"])
        print(f"{name:50s} {old:10.2f} {new:10.2f} {new / old:13.3f}")


if __name__ == "__main__":
    main()

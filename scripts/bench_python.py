#!/usr/bin/python3
"""Benchmark of the velkar Python package against its peers, in one run.

Run with the Python that has velkar installed (scripts/test.sh makes one in
build/venv) from the source root:

  build/venv/bin/python scripts/bench_python.py [--quick] [--no-stars] [--no-dask]

1. Apparent places of 1e6 stars at one date: eph.stars (one thread, every
   thread), the C batch entry point velkar_star_places called directly
   (ctypes, one thread, every thread), and pyerfa's fastest path (apci13
   once for the date, then atciq over the arrays).  --scaling adds both
   velkar calls on 2, 4 and 8 threads.
2. Apparent places of Mars at 1e5 dates: eph.planet (one thread, every
   thread), the C batch entry point velkar_planet_places_rows (each date
   with its own celestial-pole offsets under IAU 2006, as the package
   passes them), and Skyfield's vectorised
   earth.at(t).observe(mars).apparent().radec(epoch="date") in chunks of
   1000 dates, reading an SPK file written from the bundled DE405 by
   scripts/make_spk_fixture.py.
   Between 1 and 2: eph.stars over 1e6 stars in Gaia's units at J2016.0
   (one thread) against pyerfa with its own unit conversion and epoch move
   (pmsafe, apci13, atciq), and eph.stars with a site over 2e5 stars (one
   and every thread) against astropy's AltAz frame on the same stars.
3. velkar.dask.star_places on LocalClusters of 1, 2, 4 and 8 worker
   processes over 1e7 generated stars in Gaia's units at J2016.0 (generated
   inside the partitions, so that no catalog crosses the wire; the result
   is reduced to a sum per partition), against the same partitions
   generated and reduced one after another in this process.

Peers are measured in the same run, interleaved in a shuffled order, and
the medians of the repetitions compared.  Writes the figures to
build/bench/python_bench.json and prints them.
"""

import argparse
import ctypes
import json
import math
import os
import random
import statistics
import subprocess
import sys
import time

import numpy as np

import velkar

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OUT = os.path.join(ROOT, "build", "bench")
D = ctypes.c_double
PD = ctypes.POINTER(ctypes.c_double)


def ptr(a):
    return a.ctypes.data_as(PD)


class Body(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_short), ("number", ctypes.c_short),
                ("name", ctypes.c_char * 100)]


def clib():
    v = ctypes.CDLL(os.path.join(os.path.dirname(velkar.__file__), "libvelkar.so.0"))
    v.velkar_star_places.restype = ctypes.c_short
    v.velkar_star_places.argtypes = [ctypes.c_int, D, ctypes.POINTER(Body), D, ctypes.c_void_p,
                                     ctypes.c_size_t] + [PD] * 8 + [ctypes.c_void_p,
                                                                    ctypes.c_int]
    v.velkar_planet_places.restype = ctypes.c_short
    v.velkar_planet_places.argtypes = [ctypes.c_int, ctypes.c_size_t, PD, ctypes.POINTER(Body),
                                       ctypes.POINTER(Body), D, ctypes.c_void_p, PD, PD, PD,
                                       ctypes.c_void_p, ctypes.c_int]
    v.velkar_planet_places_rows.restype = ctypes.c_short
    v.velkar_planet_places_rows.argtypes = [ctypes.c_int, ctypes.c_size_t, PD,
                                            ctypes.POINTER(Body), ctypes.POINTER(Body), D,
                                            ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                            ctypes.c_void_p, PD, PD, PD, ctypes.c_void_p,
                                            ctypes.c_int]
    return v


def interleaved(cases, repeats, min_seconds=0.2):
    """Median seconds a call of each case, the cases run in a new shuffled
    order in every repetition (after one warm-up run each).  A sample runs
    its case as many times as fill about min_seconds (once for the slow
    ones), so that a few-millisecond call is timed over many calls, as
    Google Benchmark does, rather than over one."""
    loops = {}
    for k, f in cases.items():
        t0 = time.perf_counter()
        f()
        loops[k] = max(1, math.ceil(min_seconds / max(time.perf_counter() - t0, 1e-9)))
    times = {k: [] for k in cases}
    for _ in range(repeats):
        order = list(cases)
        random.shuffle(order)
        for k in order:
            f, m = cases[k], loops[k]
            t0 = time.perf_counter()
            for _ in range(m):
                f()
            times[k].append((time.perf_counter() - t0) / m)
    return {k: statistics.median(v) for k, v in times.items()}


def bench_stars(eph, n, repeats, scaling=()):
    import erfa

    rng = np.random.default_rng(1)
    cat = {"ra": rng.uniform(0, 24, n), "dec": np.degrees(np.arcsin(rng.uniform(-1, 1, n))),
           "pm_ra": rng.normal(0, 0.5, n), "pm_dec": rng.normal(0, 5, n),
           "parallax": np.abs(rng.normal(0, 0.02, n)), "radial_velocity": rng.normal(0, 30, n)}
    tjd = 2461030.5
    tdb = tjd + float(velkar.lib.tdb2tdt(tjd)[1]) / 86400.0
    # pyerfa's inputs: radians, radians per year, arcseconds, km/s.
    rc = np.radians(cat["ra"] * 15.0)
    dc = np.radians(cat["dec"])
    pr = np.radians(cat["pm_ra"] * 15.0 / 3600.0 / 100.0)
    pd = np.radians(cat["pm_dec"] / 3600.0 / 100.0)
    px, rv = cat["parallax"], cat["radial_velocity"]

    v = clib()
    earth = Body()
    v.set_body(0, 3, b"Earth", ctypes.byref(earth))
    cols = [np.ascontiguousarray(cat[k]) for k in
            ("ra", "dec", "pm_ra", "pm_dec", "parallax", "radial_velocity")]
    ra_o, dec_o = np.empty(n), np.empty(n)
    st = np.empty(n, dtype=np.int16)

    code = velkar.MODELS[eph.model]
    dx, dy = (float(velkar.Time.tt(tjd).cel_pole_dx), float(velkar.Time.tt(tjd).cel_pole_dy)) \
        if getattr(velkar._core, "have_almanac", True) else (0.0, 0.0)
    v.velkar_cel_pole_2006.argtypes = [D, D]

    def c_batch(threads=1):
        # The C call under the package's model, with the date's dX, dY.
        v.velkar_set_model(code)
        if code == velkar.MODELS["iau2006"]:
            v.velkar_cel_pole_2006(dx, dy)
        eph._e.register_date(tdb)
        v.velkar_star_places(0, tjd, ctypes.byref(earth), 0.0, None, n, *map(ptr, cols),
                             ptr(ra_o), ptr(dec_o), st.ctypes.data, threads)

    def pyerfa():
        astrom, eo = erfa.apci13(tdb, 0.0)
        erfa.atciq(rc, dc, pr, pd, px, rv, astrom)

    cases = {
        "velkar eph.stars, 1 thread": lambda: eph.stars(cat, tjd, units="library", threads=1),
        "velkar eph.stars, all threads": lambda: eph.stars(cat, tjd, units="library",
                                                           threads=0),
        "C velkar_star_places, 1 thread": c_batch,
        "C velkar_star_places, all threads": lambda: c_batch(0),
        "pyerfa apci13 + atciq": pyerfa,
    }
    for t in scaling:
        cases[f"velkar eph.stars, {t} threads"] = (
            lambda t=t: eph.stars(cat, tjd, units="library", threads=t))
        cases[f"C velkar_star_places, {t} threads"] = lambda t=t: c_batch(t)
    med = interleaved(cases, repeats)
    p = eph.stars(cat, tjd, units="library", threads=1)
    c_batch()
    assert np.array_equal(p.ra_hours, ra_o) and np.array_equal(p.dec_degrees, dec_o)
    return {k: s / n * 1e9 for k, s in med.items()}  # ns a star


def gaia_catalog(n, seed=2):
    """n stars in Gaia's columns and units at J2016.0, every one with a
    parallax and a radial velocity."""
    rng = np.random.default_rng(seed)
    return {"source_id": np.arange(n, dtype=np.int64), "ra": rng.uniform(0, 360, n),
            "dec": np.degrees(np.arcsin(rng.uniform(-1, 1, n))),
            "pmra": rng.normal(0, 5, n), "pmdec": rng.normal(0, 5, n),
            "parallax": np.abs(rng.normal(0.5, 0.5, n)) + 0.01,
            "radial_velocity": rng.normal(0, 30, n), "ref_epoch": np.full(n, 2016.0)}


def bench_gaia_and_site(eph, n_gaia, n_site, repeats):
    """eph.stars in Gaia's units against pyerfa with its own unit
    conversion and epoch move (pmsafe), and with a site against astropy's
    AltAz on the same stars: seconds a call of each, interleaved."""
    import erfa
    from astropy import units as u
    from astropy.coordinates import AltAz, EarthLocation, SkyCoord
    from astropy.time import Time as ATime
    from astropy.utils import iers

    iers.conf.auto_download = False
    iers.conf.iers_degraded_accuracy = "warn"
    gaia = gaia_catalog(n_gaia)
    site_cat = gaia_catalog(n_site, seed=3)
    t = velkar.Time.utc("2026-03-20T03:00:00Z")
    tdb = float(t.tdb)
    site = velkar.Site(-30.24, -70.74, 2200.0)

    def pyerfa():
        ra, dec = np.radians(gaia["ra"]), np.radians(gaia["dec"])
        pmr = np.radians(gaia["pmra"] / 3.6e6) / np.cos(dec)
        pmd = np.radians(gaia["pmdec"] / 3.6e6)
        r0, d0, pr0, pd0, px0, rv0 = erfa.pmsafe(ra, dec, pmr, pmd, gaia["parallax"] / 1e3,
                                                  gaia["radial_velocity"], 2457389.0, 0.0,
                                                  2451545.0, 0.0)
        astrom, eo = erfa.apci13(tdb, 0.0)
        erfa.atciq(r0, d0, pr0, pd0, px0, rv0, astrom)

    loc = EarthLocation(lat=-30.24 * u.deg, lon=-70.74 * u.deg, height=2200 * u.m)
    atime = ATime("2026-03-20T03:00:00", scale="utc")

    def astropy_altaz():
        c = SkyCoord(ra=site_cat["ra"] * u.deg, dec=site_cat["dec"] * u.deg,
                     pm_ra_cosdec=site_cat["pmra"] * u.mas / u.yr,
                     pm_dec=site_cat["pmdec"] * u.mas / u.yr,
                     distance=(1000.0 / site_cat["parallax"]) * u.pc,
                     radial_velocity=site_cat["radial_velocity"] * u.km / u.s,
                     obstime=ATime(2016.0, format="jyear", scale="tcb"), frame="icrs")
        c.transform_to(AltAz(obstime=atime, location=loc))

    cases = {
        "eph.stars gaia units, 1 thread": lambda: eph.stars(gaia, t, threads=1),
        "pyerfa pmsafe + apci13 + atciq, with units": pyerfa,
        "eph.stars with a site, 1 thread": lambda: eph.stars(site_cat, t, site=site, threads=1),
        "eph.stars with a site, all threads": lambda: eph.stars(site_cat, t, site=site,
                                                                threads=0),
        "astropy AltAz": astropy_altaz,
    }
    return interleaved(cases, repeats)


def bench_planet(eph, n, repeats, spk):
    from skyfield.api import load, load_file

    kernel = load_file(spk)
    ts = load.timescale(builtin=True)
    earth_sf, mars_sf = kernel["earth"], kernel["mars barycenter"]
    tjd = 2451545.0 + np.arange(n) * (10000.0 / n)
    chunks = [tjd[i:i + 1000] for i in range(0, n, 1000)]

    def skyfield():
        for c in chunks:
            earth_sf.at(ts.tt_jd(c)).observe(mars_sf).apparent().radec(epoch="date")

    v = clib()
    earth, mars = Body(), Body()
    v.set_body(0, 3, b"Earth", ctypes.byref(earth))
    v.set_body(0, 4, b"Mars", ctypes.byref(mars))
    ra, dec, dis = np.empty(n), np.empty(n), np.empty(n)
    st = np.empty(n, dtype=np.int16)

    code = velkar.MODELS[eph.model]
    # Each date's celestial-pole offsets, as the package passes them under
    # IAU 2006 (from the Earth orientation data).
    tm = velkar.Time.tt(tjd) if code == velkar.MODELS["iau2006"] else None
    dx = None if tm is None else np.ascontiguousarray(tm.cel_pole_dx, dtype=float)
    dy = None if tm is None else np.ascontiguousarray(tm.cel_pole_dy, dtype=float)

    def c_batch(threads=1):
        # The span fits one image window (460 records of 32 days); the
        # package's model, each date with its own offsets under IAU 2006.
        v.velkar_set_model(code)
        eph._e.register_date(tjd[n // 2])
        v.velkar_planet_places_rows(0, n, ptr(tjd), ctypes.byref(mars), ctypes.byref(earth),
                                    0.0, None, None if dx is None else dx.ctypes.data,
                                    None if dy is None else dy.ctypes.data, None, ptr(ra),
                                    ptr(dec), ptr(dis), st.ctypes.data, threads)

    cases = {
        "velkar eph.planet, 1 thread": lambda: eph.planet("mars", tjd, threads=1),
        "velkar eph.planet, all threads": lambda: eph.planet("mars", tjd, threads=0),
        "C velkar_planet_places_rows, 1 thread": c_batch,
        "C velkar_planet_places_rows, all threads": lambda: c_batch(0),
        "Skyfield observe().apparent(), chunks of 1000": skyfield,
    }
    med = interleaved(cases, repeats)
    p = eph.planet("mars", tjd)
    ra_sf, dec_sf, _ = earth_sf.at(ts.tt_jd(tjd[:1000])).observe(mars_sf).apparent().radec(
        epoch="date")
    diff = np.abs((p.ra_hours[:1000] - ra_sf.hours + 12) % 24 - 12) * 15 * 3600
    return {k: s / n * 1e6 for k, s in med.items()}, float(diff.max())  # us a date


def bench_dask(n, workers, partitions, repeats):
    """Seconds (medians) of the Dask work on clusters of each size and of the
    same work in one fresh process, interleaved in a shuffled order in every
    repetition (all clusters stay up, idle, meanwhile)."""
    import distributed

    t = velkar.Time.utc("2026-12-20T21:00:00Z")

    def serial():
        # The same work in one fresh process (as a worker is): each
        # partition generated and reduced in turn; the process times itself.
        run = subprocess.run([sys.executable, __file__, "--serial-dask", str(n),
                              str(partitions), "1"], check=True, capture_output=True, text=True)
        secs, total = (float(x) for x in run.stdout.split())
        return secs, total

    clusters = {}
    for w in workers:
        cluster = distributed.LocalCluster(n_workers=w, threads_per_worker=1, processes=True,
                                           dashboard_address=":0", silence_logs=40)
        client = distributed.Client(cluster, set_as_default=False)
        # Workers start, import velkar and open the ephemeris before timing.
        client.compute(velkar.dask.star_places(velkar.dask.random_catalog(w * 1000, w), t)
                       ["ra_hours"].sum()).result()
        work = velkar.dask.star_places(velkar.dask.random_catalog(n, partitions, seed=0), t)
        clusters[w] = (cluster, client, work["ra_hours"].sum())

    def on_cluster(w):
        _, client, work = clusters[w]
        t0 = time.perf_counter()
        total = float(client.compute(work).result())
        return time.perf_counter() - t0, total

    runs = {"one process": serial}
    runs.update({f"{w} workers": (lambda w=w: on_cluster(w)) for w in workers})
    secs = {k: [] for k in runs}
    totals = []
    for _ in range(repeats):
        order = list(runs)
        random.shuffle(order)
        for k in order:
            s_, total = runs[k]()
            secs[k].append(s_)
            totals.append(total)
    # Every run reduced the same places (sums in different orders).
    assert max(totals) - min(totals) <= 1e-9 * abs(max(totals)), totals
    for cluster, client, _ in clusters.values():
        client.close()
        cluster.close()
    out = {k: {"seconds": statistics.median(v)} for k, v in secs.items()}
    for v in out.values():
        v["stars_per_second"] = n / v["seconds"]
        v["speedup"] = out["one process"]["seconds"] / v["seconds"]
    return out


def serial_dask(n, partitions, repeats):
    """Seconds (median) and result of the Dask benchmark's work done in this
    process, partition after partition."""
    from velkar.dask import _ephemeris, _generate

    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    rows = n // partitions
    eph = _ephemeris(None)

    def serial():
        total = 0.0
        for part in range(partitions):
            total += float(np.nansum(eph.stars(_generate(part, rows, 0), t).ra_hours))
        return total

    serial()
    secs = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        ref = serial()
        secs.append(time.perf_counter() - t0)
    print(statistics.median(secs), repr(ref))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--serial-dask":
        return serial_dask(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    ap = argparse.ArgumentParser(description="velkar Python benchmark")
    ap.add_argument("--quick", action="store_true", help="a tenth of the sizes")
    ap.add_argument("--no-stars", action="store_true")
    ap.add_argument("--no-dask", action="store_true")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--scaling", action="store_true",
                    help="also the star places on 2, 4 and 8 threads")
    ap.add_argument("--model", choices=list(velkar.MODELS), default="iau2006",
                    help="model of the star and planet places (the Dask part uses the "
                         "package's default)")
    args = ap.parse_args()
    scale = 10 if args.quick else 1
    os.makedirs(OUT, exist_ok=True)
    spk = os.path.join(OUT, "de405_2000_2030.bsp")
    if not os.path.exists(spk):
        subprocess.check_call(["/usr/bin/python3", os.path.join(ROOT, "scripts",
                                                                "make_spk_fixture.py"),
                               "--out", spk, "--first-jd", "2451536.5", "--count", "345"],
                              cwd=ROOT)
    eph = velkar.Ephemeris(model=args.model)
    figures = {"cores": os.cpu_count(), "model": args.model}

    if not args.no_stars:
        load_before = os.getloadavg()
        stars = bench_stars(eph, 1_000_000 // scale, args.repeats,
                            (2, 4, 8) if args.scaling else ())
        load_after = os.getloadavg()
        figures["stars_ns_per_star"] = stars
        figures["stars_load_average_before_after"] = [load_before, load_after]
        one = stars["velkar eph.stars, 1 thread"]
        print(f"\nApparent places of {1_000_000 // scale} stars at one date (ns a star, median "
              f"of {args.repeats}):")
        for k, v in stars.items():
            print(f"  {k:48s} {v:9.1f}")
        print(f"  eph.stars 1 thread / pyerfa:        {one / stars['pyerfa apci13 + atciq']:.3f}")
        print(f"  eph.stars 1 thread / C batch:       {one / stars['C velkar_star_places, 1 thread']:.3f}")
        print(f"  all threads speed-up over 1 thread: {one / stars['velkar eph.stars, all threads']:.2f}"
              f" (C batch alone: {stars['C velkar_star_places, 1 thread'] / stars['C velkar_star_places, all threads']:.2f})")
        print(f"  load average (1, 5, 15 min) before: {', '.join(f'{x:.2f}' for x in load_before)}; "
              f"after: {', '.join(f'{x:.2f}' for x in load_after)}")

    if not args.no_stars:
        n_gaia, n_site = 1_000_000 // scale, 200_000 // scale
        g = bench_gaia_and_site(eph, n_gaia, n_site, max(3, args.repeats // 2))
        figures["gaia_and_site_seconds"] = g
        gaia1 = g["eph.stars gaia units, 1 thread"]
        erfa_s = g["pyerfa pmsafe + apci13 + atciq, with units"]
        s1, sall = g["eph.stars with a site, 1 thread"], g["eph.stars with a site, all threads"]
        ap = g["astropy AltAz"]
        figures["ratios"] = {"gaia_1_thread_over_pyerfa": gaia1 / erfa_s,
                             "site_1_thread_over_astropy": s1 / ap,
                             "site_all_over_1_thread": sall / s1}
        print(f"\nGaia units ({n_gaia} stars, J2016.0) and a site ({n_site} stars), ns a star:")
        print(f"  eph.stars gaia units, 1 thread       {gaia1 / n_gaia * 1e9:9.1f}")
        print(f"  pyerfa with its unit conversion      {erfa_s / n_gaia * 1e9:9.1f}")
        print(f"  eph.stars with a site, 1 thread      {s1 / n_site * 1e9:9.1f}")
        print(f"  eph.stars with a site, all threads   {sall / n_site * 1e9:9.1f}")
        print(f"  astropy AltAz                        {ap / n_site * 1e9:9.1f}")
        print(f"  gaia 1 thread / pyerfa:              {gaia1 / erfa_s:.3f}  (target <= 0.15)")
        print(f"  site 1 thread / astropy AltAz:       {s1 / ap:.3f}  (target <= 0.05)")
        print(f"  site all threads / 1 thread:         {sall / s1:.3f}  (target <= 0.12)")

    planet, sep = bench_planet(eph, 100_000 // scale, args.repeats, spk)
    figures["mars_us_per_date"] = planet
    figures["mars_max_difference_from_skyfield_arcsec"] = sep
    vp = planet["velkar eph.planet, 1 thread"]
    print(f"\nApparent places of Mars at {100_000 // scale} dates (us a date):")
    for k, v in planet.items():
        print(f"  {k:48s} {v:9.3f}")
    sf = planet["Skyfield observe().apparent(), chunks of 1000"]
    print(f"  Skyfield / eph.planet:              {sf / vp:.1f} (all threads: "
          f"{sf / planet['velkar eph.planet, all threads']:.1f})")
    print(f"  eph.planet / C batch:               "
          f"{vp / planet['C velkar_planet_places_rows, 1 thread']:.3f}")
    why = (" (different nutation and precession models, frame bias)"
           if args.model == "iau1980" else "")
    print(f"  largest difference from Skyfield:   {sep:.3f} arcsec in ra{why}")

    if not args.no_dask:
        n = 10_000_000 // scale
        d = bench_dask(n, [1, 2, 4, 8], 80, args.repeats)
        figures["dask"] = d
        print(f"\nvelkar.dask.star_places, {n} generated stars in 80 partitions (Gaia units, "
              "J2016.0):")
        for k, v in d.items():
            print(f"  {k:14s} {v['seconds']:8.2f} s  {v['stars_per_second'] / 1e6:7.2f} M stars/s"
                  f"  x{v['speedup']:.2f}")
        best = max(v["stars_per_second"] for v in d.values())
        figures["gaia_1.8e9_hours_at_best"] = 1.8e9 / best / 3600.0
        print(f"  1.8e9 stars at the best rate: {1.8e9 / best / 3600.0:.2f} hours")
    with open(os.path.join(OUT, "python_bench.json"), "w") as f:
        json.dump(figures, f, indent=2)
    print("\nwrote", os.path.join(OUT, "python_bench.json"))


if __name__ == "__main__":
    sys.exit(main())

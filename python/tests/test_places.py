"""Places from the package agree bit for bit with the library's C functions
called directly; array and scalar calls agree; windows move with the dates."""

import ctypes
import os

import numpy as np
import pytest

import velkar
from helpers import PD, Body, random_catalog

SITE = velkar.Site(-29.2563, -70.7380, 2400.0, 12.0, 760.0)
SITE_T = SITE._tuple()
COLS = ["ra", "dec", "pm_ra", "pm_dec", "parallax", "radial_velocity"]
STAR_FN = {"apparent": "app_star", "virtual": "virtual_star", "astrometric": "astro_star",
           "topocentric": "topo_star", "local": "local_star"}
PLANET_FN = {"apparent": "app_planet", "virtual": "virtual_planet",
             "astrometric": "astro_planet", "topocentric": "topo_planet",
             "local": "local_planet"}


def pole_of(t):
    """The celestial-pole offsets the package applies under iau2006 (those of
    the Earth orientation data)."""
    tm = t if isinstance(t, velkar.Time) else velkar.Time.tt(t)
    return np.asarray(tm.cel_pole_dx), np.asarray(tm.cel_pole_dy)


def site_pole_of(t, n):
    """The pole coordinates that place a site under iau2006 (those of the
    Earth orientation data), n of them; zero without a site."""
    if not isinstance(t, velkar.Time):
        return np.zeros(n), np.zeros(n)
    return (np.broadcast_to(np.asarray(t.pole_x, float), (n,)),
            np.broadcast_to(np.asarray(t.pole_y, float), (n,)))


MODELS = ["iau2006", "iau1980"]


@pytest.mark.parametrize("model", MODELS)
@pytest.mark.parametrize("place", list(STAR_FN))
def test_stars_bit_for_bit_with_c(eph, clib, place, model):
    cat = random_catalog(300)
    tjd = 2460665.375
    site = SITE if place in ("topocentric", "local") else None
    t = velkar.Time.tt(tjd) if site else tjd
    p = eph.stars(cat, t, place=place, site=site, units="library", model=model)
    assert p.model == model
    # The C call gets the TT - UT1 and (under iau2006) the dX, dY that the
    # instant holds.
    delta_t = float(t.delta_t) if site else 0.0
    dx, dy = pole_of(tjd)
    assert model == "iau1980" or (dx, dy) != (0.0, 0.0)
    xp, yp = site_pole_of(t, 1)
    clib.model(model, dx, dy, xp[0], yp[0])
    clib.use(tjd)
    rows = np.column_stack([cat[c] for c in COLS])
    ref = [clib.star(STAR_FN[place], tjd, r, delta_t, SITE_T if site else None) for r in rows]
    ra, dec, st = map(np.array, zip(*ref))
    assert (st == 0).all()
    assert np.array_equal(p.ra_hours, ra)
    assert np.array_equal(p.dec_degrees, dec)
    assert (p.status == 0).all()


@pytest.mark.parametrize("model", MODELS)
@pytest.mark.parametrize("place", list(PLANET_FN))
@pytest.mark.parametrize("name,number", [("mars", 4), ("moon", 11), ("sun", 10),
                                         ("pluto", 9)])
def test_planets_bit_for_bit_with_c(eph, clib, place, name, number, model):
    # Dates over the whole file, in an order that moves the window both ways.
    rng = np.random.default_rng(number)
    tjd = rng.uniform(eph.start_jd + 2.0, eph.end_jd - 2.0, 40)
    site = SITE if place in ("topocentric", "local") else None
    t = velkar.Time.tt(tjd) if site else tjd
    p = eph.planet(name, t, place=place, site=site, model=model)
    dts = np.asarray(t.delta_t) if site else np.zeros(tjd.shape)
    dxs, dys = pole_of(tjd)
    xps, yps = site_pole_of(t, len(tjd))
    ref = []
    for jd, dt, dx, dy, xp, yp in zip(tjd, dts, dxs, dys, xps, yps):
        clib.model(model, dx, dy, xp, yp)
        clib.use(jd)
        ref.append(clib.planet(PLANET_FN[place], jd, number, dt, SITE_T if site else None))
    ra, dec, dis, st = map(np.array, zip(*ref))
    assert (st == 0).all()
    assert np.array_equal(p.ra_hours, ra)
    assert np.array_equal(p.dec_degrees, dec)
    assert np.array_equal(p.distance_au, dis)


@pytest.mark.parametrize("threads", [1, 0])
@pytest.mark.parametrize("place", ["apparent", "topocentric"])
def test_planet_dates_with_their_own_offsets_in_one_call(eph, clib, place, threads):
    # Hourly dates in one image window, each with its own TT - UT1 and dX,
    # dY: the package's one call per window gives the one-date places with
    # each date's values set, and leaves the low-level offsets alone.
    tjd = 2459000.5 + np.arange(600) / 24.0  # within the Earth orientation data
    t = velkar.Time.tt(tjd)
    dxs, dys = pole_of(t)
    assert len(set(dxs)) > 10
    site = SITE if place == "topocentric" else None
    try:
        velkar.lib.set_model("iau2006")
        velkar.lib.cel_pole_2006(0.0003, -0.0002)
        before = velkar.lib.app_planet(eph, tjd[0], 4)
        p = eph.planet("mars", t, place=place, site=site, model="iau2006", threads=threads)
        assert velkar.lib.app_planet(eph, tjd[0], 4) == before
    finally:
        velkar.lib.cel_pole_2006(0.0, 0.0)
        velkar.lib.set_model("iau1980")
    xps, yps = site_pole_of(t if site else tjd, len(tjd))
    ref = []
    for jd, dt, dx, dy, xp, yp in zip(tjd, np.asarray(t.delta_t), dxs, dys, xps, yps):
        clib.model("iau2006", dx, dy, xp, yp)
        clib.use(jd)
        ref.append(clib.planet(PLANET_FN[place], jd, 4, dt, SITE_T if site else None))
    ra, dec, dis, st = map(np.array, zip(*ref))
    assert (st == 0).all()
    assert np.array_equal(p.ra_hours, ra)
    assert np.array_equal(p.dec_degrees, dec)
    assert np.array_equal(p.distance_au, dis)


def test_low_level_bindings_match_c(eph, clib):
    T = np.linspace(-0.6, 0.6, 25)
    dpsi, deps = velkar.lib.nutation_angles(T)
    for k, t in enumerate(T):
        a, b = ctypes.c_double(), ctypes.c_double()
        args = (ctypes.c_double * 5)()
        clib.v.nutation_angles(t, ctypes.byref(a), ctypes.byref(b), args)
        assert (dpsi[k], deps[k]) == (a.value, b.value)
    # The one-by-one places run under velkar.lib's model (the library's
    # iau1980 until set), whatever the package's place calls used.
    eph.planet("mars", 2451545.0, model="iau2006")
    assert velkar.lib.model() == "iau1980"
    ra, dec, dis, st = velkar.lib.app_planet(eph, 2451545.0, 4)
    clib.use(2451545.0)
    clib.model("iau1980")
    assert (ra, dec, dis, st) == clib.planet("app_planet", 2451545.0, 4)
    try:
        velkar.lib.set_model("iau2006")
        velkar.lib.cel_pole_2006(0.0002, -0.0001)
        eph.planet("mars", 2451545.0, model="iau1980")
        assert velkar.lib.model() == "iau2006"
        got = velkar.lib.app_planet(eph, 2451545.0, 4)
        clib.model("iau2006", 0.0002, -0.0001)
        clib.use(2451545.0)
        assert got == clib.planet("app_planet", 2451545.0, 4)
        assert got[:2] != (ra, dec)
    finally:
        velkar.lib.cel_pole_2006(0.0, 0.0)
        velkar.lib.set_model("iau1980")
    # Vectors keep a last axis of 3 through broadcasting.
    v = velkar.lib.radec2vector(np.array([[1.0], [2.0]]), np.array([10.0, 20.0, 30.0]), 1.0)
    assert v.shape == (2, 3, 3)
    ra2, dec2, s = velkar.lib.vector2radec(v)
    assert np.allclose(ra2, [[1.0] * 3, [2.0] * 3]) and (s == 0).all()


def test_array_and_scalar_calls_agree(eph):
    tjd = np.array([2451545.0, 2455000.25, 2458000.75, 2466000.5])
    p = eph.planet("jupiter", tjd)
    for k, jd in enumerate(tjd):
        q = eph.planet("jupiter", float(jd))
        assert np.ndim(q.ra_hours) == 0
        assert (q.ra_hours, q.dec_degrees, q.distance_au) == (
            p.ra_hours[k], p.dec_degrees[k], p.distance_au[k])
    cat = random_catalog(20, seed=3)
    grid = eph.stars(cat, tjd[:, None], units="library")
    assert grid.ra_hours.shape == (4, 20)
    for k, jd in enumerate(tjd):
        row = eph.stars(cat, jd, units="library")
        assert np.array_equal(grid.ra_hours[k], row.ra_hours)
        assert np.array_equal(grid.dec_degrees[k], row.dec_degrees)
    one = eph.stars({c: cat[c][5] for c in COLS}, tjd[1], units="library")
    assert one.ra_hours == grid.ra_hours[1, 5]


def test_other_files_and_switching_between_them(eph):
    # An SPK and a JPL ASCII excerpt of DE405 (the source tree's fixtures)
    # give the places of the bundled binary file; switching files between
    # calls never answers from the other.
    import os

    data = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data")
    if not os.path.isdir(data):
        pytest.skip("source tree's fixtures not found")
    spk = velkar.Ephemeris(os.path.join(data, "de405_excerpt.bsp"))
    asc = velkar.Ephemeris(os.path.join(data, "ascii405", "header.405"))
    assert asc.de_number == 405
    jd = 2451545.0
    a = eph.planet("venus", jd)
    b = spk.planet("venus", jd)
    c = asc.planet("venus", jd)
    assert eph.planet("venus", jd).ra_hours == a.ra_hours == c.ra_hours
    assert abs(a.ra_hours - b.ra_hours) < 1e-9
    with pytest.raises(velkar.EphemerisRangeError, match="covers"):
        spk.planet("venus", 2455000.5)


def test_threads_give_the_same_bits(eph):
    cat = random_catalog(5000, seed=9)
    one = eph.stars(cat, 2458849.5, units="library", threads=1)
    many = eph.stars(cat, 2458849.5, units="library", threads=4)
    every = eph.stars(cat, 2458849.5, units="library", threads=None)
    for p in (many, every):
        assert np.array_equal(one.ra_hours, p.ra_hours)
        assert np.array_equal(one.dec_degrees, p.dec_degrees)
    tjd = 2451545.0 + np.arange(2000) * 0.37
    a = eph.planet("moon", tjd, threads=1)
    b = eph.planet("moon", tjd, threads=4)
    assert np.array_equal(a.ra_hours, b.ra_hours) and np.array_equal(a.distance_au, b.distance_au)


def test_pool_threads_give_the_same_bits_and_statuses(eph):
    # Enough rows for every thread of the module's pool, a count that no
    # chunk or thread count divides, and rows that fail in several chunks:
    # every thread count gives the same places, statuses and first error.
    n = 100_003
    cat = random_catalog(n, seed=21)
    bad = [7, 40_000, 99_999, 100_002]
    cat["pm_dec"][bad[0]] = np.nan
    cat["parallax"][bad[1]] = np.inf
    cat["ra"][bad[2]] = -np.inf
    cat["radial_velocity"][bad[3]] = np.nan
    runs = {t: eph.stars(cat, 2458849.5, units="library", threads=t, errors="nan")
            for t in (1, 2, 3, 7, None)}
    one = runs[1]
    assert np.flatnonzero(one.status).tolist() == bad and (one.status[bad] == -1).all()
    assert np.isnan(one.ra_hours[bad]).all() and np.isfinite(np.delete(one.ra_hours, bad)).all()
    for t, p in runs.items():
        assert np.array_equal(p.ra_hours, one.ra_hours, equal_nan=True), t
        assert np.array_equal(p.dec_degrees, one.dec_degrees, equal_nan=True), t
        assert np.array_equal(p.status, one.status), t
        with pytest.raises(ValueError, match=r"catalog row 7: a value that is not a finite"):
            eph.stars(cat, 2458849.5, units="library", threads=t)
    # Without the first bad row the error names the next one, found by
    # another thread's chunk.
    cat["pm_dec"][bad[0]] = 0.0
    with pytest.raises(ValueError, match=r"catalog row 40000:"):
        eph.stars(cat, 2458849.5, units="library", threads=None)
    # A date outside the file: every row says so, from every thread.
    out = eph.stars(cat, 2400000.5, units="library", threads=None, errors="nan")
    assert (out.status[[0, 40_000, n - 1]] == [2, -1, -1]).all()
    assert (np.delete(out.status, bad[1:]) == 2).all() and np.isnan(out.ra_hours).all()
    assert velkar._core.pool_helpers() >= 1 or (os.cpu_count() or 1) == 1


def test_pool_serves_several_python_threads_at_once(eph):
    # Calls from several Python threads, each large enough to run on the
    # pool, with alternating models and dates: each gets what it gets alone,
    # and none waits for ever.
    from concurrent.futures import ThreadPoolExecutor

    cat = random_catalog(30_011, seed=23)
    jobs = [(2451545.0 + 3000.0 * k, MODELS[k % 2]) for k in range(4)]

    def places(k):
        d, m = jobs[k % 4]
        return eph.stars(cat, d, units="library", model=m, threads=None).ra_hours

    alone = [places(k) for k in range(4)]
    with ThreadPoolExecutor(6) as pool:
        together = [f.result(timeout=120) for f in [pool.submit(places, k) for k in range(16)]]
    for k, r in enumerate(together):
        assert np.array_equal(r, alone[k % 4])


def test_output_memory_is_kept_and_written_anew(eph):
    # The memory of a freed result serves the next result of the same size,
    # every element written anew (after a call whose rows all failed).
    n = 200_001
    cat = random_catalog(n, seed=31)
    ref = eph.stars(cat, 2458849.5, units="library", threads=None)
    failed = eph.stars(cat, 2400000.5, units="library", errors="nan", threads=None)
    assert np.isnan(failed.ra_hours).all() and (failed.status == 2).all()
    addresses = {a.__array_interface__["data"][0] for a in (failed.ra_hours, failed.dec_degrees)}
    del failed
    assert velkar._core.kept_bytes() >= 2 * 8 * n
    again = eph.stars(cat, 2458849.5, units="library", threads=1)
    assert {a.__array_interface__["data"][0]
            for a in (again.ra_hours, again.dec_degrees)} == addresses
    assert np.array_equal(again.ra_hours, ref.ra_hours)
    assert np.array_equal(again.dec_degrees, ref.dec_degrees)
    assert not again.status.any()
    # An ordinary writeable array, whose memory outlives nothing it needs.
    again.ra_hours[:3] = -1.0
    kept = again.ra_hours[::2].copy()
    del again
    assert kept[0] == -1.0 and kept.size == (n + 1) // 2


POOL_SCRIPT = """
import os, sys
import numpy as np
import velkar
sys.path.insert(0, {tests!r})
from helpers import random_catalog
eph = velkar.Ephemeris()
cat = random_catalog(20_000, seed=3)
ref = eph.stars(cat, 2458849.5, units="library", threads=None).ra_hours
assert velkar._core.pool_helpers() >= 1
pid = os.fork()
if pid == 0:
    # The child has no helpers of its own yet: it starts them.
    ok = np.array_equal(eph.stars(cat, 2458849.5, units="library", threads=None).ra_hours, ref)
    os._exit(0 if ok else 3)
_, status = os.waitpid(pid, 0)
assert os.WEXITSTATUS(status) == 0, status
if {shutdown!r}:
    velkar._core.pool_shutdown()
    assert velkar._core.pool_helpers() == 0
    assert np.array_equal(eph.stars(cat, 2458849.5, units="library", threads=None).ra_hours,
                          ref)
print("done")
"""


@pytest.mark.parametrize("shutdown", [False, True])
def test_pool_after_fork_and_at_exit(shutdown):
    # The helpers end at interpreter exit (left waiting, the process would
    # hang or abort), a forked child starts a pool of its own, and after a
    # shutdown the calls run on the calling thread.
    import subprocess
    import sys

    if (os.cpu_count() or 1) == 1:
        pytest.skip("one processor: no helpers")
    script = POOL_SCRIPT.format(tests=os.path.dirname(os.path.abspath(__file__)),
                                shutdown=shutdown)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "done"


@pytest.mark.parametrize("model", MODELS)
def test_stars_bit_for_bit_with_the_batch_entry_point(eph, clib, model):
    cat = random_catalog(1000, seed=11)
    tjd = 2455197.5
    n = len(cat["ra"])
    cols = [np.ascontiguousarray(cat[c]) for c in COLS]
    ra, dec = np.empty(n), np.empty(n)
    st = np.empty(n, dtype=np.int16)
    f = clib.v.velkar_star_places
    f.restype = ctypes.c_short
    f.argtypes = [ctypes.c_int, ctypes.c_double, ctypes.POINTER(Body), ctypes.c_double,
                  ctypes.c_void_p, ctypes.c_size_t] + [PD] * 8 + [ctypes.c_void_p, ctypes.c_int]
    clib.model(model, *pole_of(tjd))
    clib.use(tjd)
    assert f(0, tjd, ctypes.byref(clib.earth), 0.0, None, n,
             *(c.ctypes.data_as(PD) for c in cols), ra.ctypes.data_as(PD),
             dec.ctypes.data_as(PD), st.ctypes.data, 1) == 0
    p = eph.stars(cat, tjd, units="library", model=model)
    assert np.array_equal(p.ra_hours, ra) and np.array_equal(p.dec_degrees, dec)


def test_python_threads_share_an_ephemeris(eph):
    # Threads whose dates need different image windows, at once: each gets
    # what it gets alone (the windows move under the module's lock).
    from concurrent.futures import ThreadPoolExecutor

    # The threads alternate between the models: each call gets its own
    # model's result.
    spans = [2437000.5 + 9000.0 * k + np.arange(400) * 3.1 for k in range(4)]
    models = ["iau2006", "iau1980", "iau1980", "iau2006"]
    cat = random_catalog(2000, seed=12)

    def places(k):
        d, m = spans[k % 4], models[k % 4]
        return (eph.planet("mars", d, model=m).ra_hours,
                eph.stars(cat, d[0], units="library", model=m).ra_hours)

    alone = [places(k) for k in range(4)]
    assert not np.array_equal(alone[0][0], eph.planet("mars", spans[0], model="iau1980").ra_hours)
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(places, range(12)))
    for k, (p, s) in enumerate(together):
        assert np.array_equal(p, alone[k % 4][0]) and np.array_equal(s, alone[k % 4][1])

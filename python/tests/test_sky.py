"""Catalog units, horizon coordinates and risings: against ERFA, published
times and the library's own functions."""

import numpy as np
import pytest

import velkar


def test_gaia_units_against_erfa(eph):
    """Apparent places of Gaia-unit stars at J2016.0 against ERFA's
    (pmsafe to J2000.0, then atci13): the models differ by the frame bias
    and the IAU 2000/2006 nutation and precession, tens of mas."""
    erfa = pytest.importorskip("erfa")
    rng = np.random.default_rng(4)
    n = 200
    cat = {"ra": rng.uniform(0, 360, n), "dec": rng.uniform(-80, 80, n),
           "pmra": rng.normal(0, 50, n), "pmdec": rng.normal(0, 50, n),
           "parallax": rng.uniform(0.1, 50, n), "radial_velocity": rng.normal(0, 20, n),
           "ref_epoch": np.full(n, 2016.0)}
    t = velkar.Time.utc("2025-03-01T00:00:00Z")
    p = eph.stars(cat, t)
    ra, dec = np.radians(cat["ra"]), np.radians(cat["dec"])
    pmr = np.radians(cat["pmra"] / 3.6e6) / np.cos(dec)
    pmd = np.radians(cat["pmdec"] / 3.6e6)
    r0, d0, pr0, pd0, px0, rv0 = erfa.pmsafe(ra, dec, pmr, pmd, cat["parallax"] / 1e3,
                                                cat["radial_velocity"], 2457389.0, 0.0,
                                                2451545.0, 0.0)
    ri, di, eo = erfa.atci13(r0, d0, pr0, pd0, px0, rv0, float(t.tdb), 0.0)
    ra_app = np.degrees(erfa.anp(ri - eo)) / 15.0
    dra = (p.ra_hours - ra_app + 12.0) % 24.0 - 12.0
    sep = np.hypot(dra * 15 * 3600 * np.cos(np.radians(p.dec_degrees)),
                   (p.dec_degrees - np.degrees(di)) * 3600)
    assert sep.max() < 0.1  # arcseconds


def test_gaia_units_on_threads(eph):
    ddf = pytest.importorskip("velkar.dask").random_catalog(40000, 1, seed=8).compute()
    ddf.loc[[25000, 31000], "dec"] = [91.0, -95.0]
    one = eph.stars(ddf, 2460000.5, errors="nan", threads=1)
    many = eph.stars(ddf, 2460000.5, errors="nan", threads=4)
    assert np.array_equal(one.ra_hours, many.ra_hours, equal_nan=True)
    assert list(np.flatnonzero(many.status)) == [25000, 31000]
    with pytest.raises(ValueError, match="catalog row 25000: declination"):
        eph.stars(ddf, 2460000.5, threads=4)


def test_results_carry_source_id_or_index(eph):
    cat = velkar.dask.random_catalog(30, 1, seed=2).compute()
    p = eph.stars(cat, 2460000.5)
    assert np.array_equal(p.source_id, cat["source_id"].to_numpy())
    assert p.to_pandas()["source_id"].dtype == np.int64
    bare = cat.drop(columns="source_id").set_index(cat.index + 100)
    assert np.array_equal(eph.stars(bare, 2460000.5)["index"], np.arange(100, 130))
    grid = eph.stars(cat, np.array([2460000.5, 2460001.5])[:, None])
    assert grid.source_id.shape == (2, 30) and (grid.source_id[1] == cat["source_id"]).all()
    assert "source_id" not in eph.stars({"ra": [1.0], "dec": [2.0]}, 2460000.5)


def test_gaia_rows_refused_and_nan_motion(eph):
    cat = {"ra": [10.0, 400.0, 20.0], "dec": [5.0, 5.0, 95.0],
           "pmra": [np.nan, 1.0, 1.0], "pmdec": [np.nan, 1.0, 1.0]}
    with pytest.raises(ValueError, match="catalog row 1"):
        eph.stars(cat, 2460000.5)
    p = eph.stars(cat, 2460000.5, errors="nan")
    assert list(p.status) == [0, -1, -1] and np.isnan(p.ra_hours[1:]).all()
    h = eph.stars(cat, velkar.Time.utc("2026-01-01"), site=velkar.Site(0.0, 0.0),
                  errors="nan")
    assert list(h.above_horizon[1:]) == [False, False] and np.isnan(h.azimuth_degrees[1:]).all()
    zero = eph.stars({"ra": [10.0], "dec": [5.0]}, 2460000.5)
    assert p.ra_hours[0] == zero.ra_hours[0]  # NaN motion counts as none


@pytest.mark.parametrize("model", ["iau2006", "iau1980"])
def test_horizon_matches_equ2hor(model):
    site = velkar.Site(19.8207, -155.4681, 4205.0, 0.0, 615.0)
    t = velkar.Time.utc(["2026-12-20T08:00:00Z", "2026-12-20T09:00:00Z"])
    h = velkar.horizon(t, [5.5, 6.0], [-5.0, 20.0], site, refraction="site", model=model)
    assert h.model == model
    zd = []
    try:
        # equ2hor of velkar.lib under the model, with each instant's dX, dY
        # and, under iau2006, its TT in two parts (the classic model takes
        # the one double).
        velkar.lib.set_model(model)
        for k in range(2):
            velkar.lib.cel_pole_2006(t.cel_pole_dx[k], t.cel_pole_dy[k])
            low = t.jd_tt_low[k] if model == "iau2006" else 0.0
            zd_k, az_k, _r, _d = velkar.lib.equ2hor_2part(t.tt[k], low, t.delta_t[k],
                                                          t.pole_x[k], t.pole_y[k], site,
                                                          [5.5, 6.0][k], [-5.0, 20.0][k], 2)
            if model == "iau1980":
                assert (zd_k, az_k) == velkar.lib.equ2hor(t.tt[k], t.delta_t[k], t.pole_x[k],
                                                          t.pole_y[k], site, [5.5, 6.0][k],
                                                          [-5.0, 20.0][k], 2)[:2]
            assert h.azimuth_degrees[k] == az_k
            zd.append(zd_k)
    finally:
        velkar.lib.cel_pole_2006(0.0, 0.0)
        velkar.lib.set_model("iau1980")
    zd = np.array(zd)
    assert np.array_equal(h.zenith_distance_degrees, zd)
    assert np.array_equal(h.altitude_degrees, 90.0 - zd)
    assert list(h.above_horizon) == list(90.0 - zd > 0)
    other = velkar.horizon(t, [5.5, 6.0], [-5.0, 20.0], site, refraction="site",
                           model="iau1980" if model == "iau2006" else "iau2006")
    # The sidereal times of the two models differ by some milliarcseconds.
    assert 0 < np.max(np.abs(other.azimuth_degrees - h.azimuth_degrees)) < 1e-4


def test_planet_with_site_gives_horizon_of_topocentric_place(eph):
    site = velkar.Site.named("greenwich")
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    p = eph.planet("mars", t, place="apparent", site=site)
    topo = eph.planet("mars", t, place="topocentric", site=site)
    assert topo.place == "topocentric" and p.place == "apparent"
    h = velkar.horizon(t, topo.ra_hours, topo.dec_degrees, site)
    assert p.azimuth_degrees == h.azimuth_degrees
    assert p.altitude_degrees == topo.altitude_degrees
    assert p.ra_hours != topo.ra_hours


@pytest.mark.parametrize("model", ["iau1980", "iau2006"])
def test_stars_with_site_give_equ2hor_of_topocentric_place(eph, model):
    """The site path (one pass of the library's horizon batch) against the
    topocentric places through equ2hor one place at a time, bit for bit,
    at one date and at a date per star, on one thread and on all."""
    cat = velkar.dask.random_catalog(5000, 1, seed=3).compute()
    site = velkar.Site(-30.24, -70.74, 2200.0, 10.0, 780.0)
    one = velkar.Time.utc("2026-06-01T03:00:00Z")
    rows = velkar.Time.utc(float(one.utc) + np.arange(5000) // 700 * 0.01)
    for t in (one, rows):
        topo = eph.stars(cat, t, place="topocentric", site=site, model=model)
        h = velkar.horizon(t, topo.ra_hours, topo.dec_degrees, site, model=model)
        for threads in (1, 0):
            p = eph.stars(cat, t, place="local", site=site, model=model, threads=threads)
            for name in ("azimuth_degrees", "altitude_degrees", "ra_refracted_hours",
                         "dec_refracted_degrees"):
                assert np.array_equal(p[name], h[name]), (name, threads)
            assert np.array_equal(topo.altitude_degrees, h.altitude_degrees)
            # The apparent place found in the same pass as the horizon is the
            # apparent place without a site.
            app = eph.stars(cat, t, site=site, model=model, threads=threads)
            assert np.array_equal(app.ra_hours, eph.stars(cat, t, model=model).ra_hours)
            assert np.array_equal(app.altitude_degrees, p.altitude_degrees)
        assert p.above_horizon.any() and not p.above_horizon.all()


def test_sunrise_and_sunset_against_published_times(eph):
    # Washington, DC, 2024-06-20: sunrise 05:43, sunset 20:37 EDT (UTC-4),
    # as the U.S. Naval Observatory's tables give them (to the minute).
    site = velkar.Site(38.8895, -77.0353, 0.0, time_zone="America/New_York")
    events = velkar.rise_set(eph, "sun", site, "2024-06-20")
    names = [e["event"] for e in events]
    assert names == ["astronomical_dawn", "nautical_dawn", "civil_dawn", "rise", "transit",
                     "set", "civil_dusk", "nautical_dusk", "astronomical_dusk"]
    by = {e["event"]: e for e in events}
    rise = velkar.Time.utc("2024-06-20T09:43:00Z")
    sset = velkar.Time.utc("2024-06-21T00:37:00Z")
    assert abs(by["rise"]["jd_utc"] - float(rise.utc)) * 86400 <= 60
    assert abs(by["set"]["jd_utc"] - float(sset.utc)) * 86400 <= 60
    assert list(by["rise"]) == ["object", "event", "date", "utc", "local", "utc_offset_hours",
                                "time_zone", "jd_utc", "azimuth_degrees", "altitude_degrees"]
    # In the site's zone the sunset still falls on the 20th.
    assert by["rise"]["local"][:13] == "2024-06-20T05"
    assert by["set"]["local"][:13] == "2024-06-20T20"
    assert by["set"]["local"].endswith("-04:00")
    assert (by["set"]["date"], by["set"]["utc_offset_hours"]) == ("2024-06-20", -4.0)
    # At the rising the Sun's upper limb is 34' below the geometric horizon.
    t = velkar.Time.utc(by["rise"]["jd_utc"])
    p = eph.planet("sun", t, site=site, refraction="none")
    semidiameter = 959.63 / 3600.0 / p.distance_au
    assert p.altitude_degrees + semidiameter == pytest.approx(-34.0 / 60.0, abs=2e-3)


def test_rise_set_refusals(eph):
    site = velkar.Site(0.0, 0.0)
    with pytest.raises(ValueError, match="vulcan"):
        velkar.rise_set(eph, "vulcan", site, "2024-06-20")
    with pytest.raises(velkar.EphemerisRangeError):
        velkar.rise_set(eph, "sun", site, "2070-01-01")
    polar = velkar.rise_set(eph, "sun", velkar.Site(78.2, 15.6), "2024-06-20", twilight=False)
    assert [e["event"] for e in polar][0] == "always_up"


def test_bright_stars_catalog(eph):
    b = velkar.bright_stars()
    assert b["name"][0] == "Sirius" and len(b["name"]) >= 20
    p = eph.stars(b, velkar.Time.utc("2026-01-01"))
    k = list(b["name"]).index("Sirius")
    assert p.ra_hours[k] == pytest.approx(6.77, abs=0.05)
    assert p.dec_degrees[k] == pytest.approx(-16.75, abs=0.1)


def test_named_stars_by_any_spelling_and_number(eph):
    b = velkar.bright_stars()
    k = list(b["name"]).index("Polaris")
    assert (b["hip"][k], b["constellation"][k], b["designation"][k]) == (11767, "UMi", "alpha UMi")
    for asked in ("polaris", "HIP 11767", "Alpha UMi"):
        one = velkar.named_star(asked)
        assert list(one["name"]) == ["Polaris"] and one["ra"][0] == b["ra"][k]
    assert list(velkar.named_star("Alna\u02bcir")["name"]) == ["Alnair"]
    with pytest.raises(ValueError, match="unknown star 'Nonesuch'"):
        velkar.named_star("Nonesuch")
    # A star of the catalog beyond the first magnitudes, by name in rise_set.
    ev = velkar.rise_set(eph, "mizar", velkar.Site(51.48, 0.0), "2024-03-01", twilight=False)
    assert {e["object"] for e in ev} == {"Mizar"} and ev[0]["event"] == "always_up"


def test_tonight_at_a_named_observatory(eph):
    site = velkar.Site.named("paranal")
    t = velkar.tonight(eph, site, "2026-12-21")
    assert t["zone"] == "America/Santiago"
    assert t["night"]["sunset"].startswith("2026-12-21T") and t["night"]["sunset"].endswith("-03:00")
    assert t["night"]["sunrise"].startswith("2026-12-22T")
    assert t["moon"]["phase"] == "waxing_gibbous"
    o = t["objects"]
    assert len(o["name"]) == len(o["transit_jd"]) > 20 and "Canopus" in o["name"]
    assert np.all(o["magnitude"] < 2.0)
    assert np.all(np.diff(o["transit_jd"][~np.isnan(o["transit_jd"])]) >= 0)
    with pytest.raises(ValueError, match="mag"):
        velkar.tonight(eph, site, "2026-12-21", mag=float("nan"))

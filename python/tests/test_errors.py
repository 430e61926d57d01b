"""Bad input raises the documented errors; errors="nan" marks rows instead."""

import numpy as np
import pytest

import velkar
from helpers import random_catalog


@pytest.mark.parametrize("call,exc,match", [
    (lambda e: e.planet("vulcan", 2451545.0), ValueError, "unknown body 'vulcan'"),
    (lambda e: e.planet("earth", 2451545.0), ValueError, "Earth"),
    (lambda e: e.planet("mars", 2451545.0, place="apparant"), ValueError, "expected one of"),
    (lambda e: e.planet("mars", 2451545.0, place="topocentric"), ValueError, "needs a site"),
    (lambda e: e.planet("mars", 2451545.0, errors="ignore"), ValueError, "'raise' or 'nan'"),
    (lambda e: e.planet("mars", 2451545.0, refraction="wet"), ValueError, "refraction"),
    (lambda e: e.planet("mars", float("nan")), ValueError, "finite"),
    (lambda e: e.planet("mars", 2451545.0, threads=-2), ValueError, "threads"),
    (lambda e: e.stars({"ra": [1.0]}, 2451545.0, units="library"), ValueError,
     "no column 'dec'"),
    (lambda e: e.stars({"ra": [1.0], "dec": ["x"]}, 2451545.0, units="library"), ValueError,
     "not numeric"),
    (lambda e: e.stars([1, 2], 2451545.0, units="library"), ValueError, "mapping of columns"),
    (lambda e: e.stars({"ra": [1.0, 2.0], "dec": [2.0, 3.0], "pm_ra": [0.0, np.inf]},
                       2451545.0, units="library"), ValueError, "catalog row 1: a value"),
    (lambda e: e.stars({"ra": [1.0], "dec": [2.0]}, 2451545.0, units="furlongs"), ValueError,
     "'gaia' or 'library'"),
    (lambda e: e.stars({"ra": [1.0, 2.0], "dec": [2.0, 3.0]}, [2451545.0] * 3,
                       units="library"), ValueError, "do not broadcast"),
    (lambda e: velkar.Site(91.0, 0.0), ValueError, "latitude 91.0"),
    (lambda e: velkar.Site(10.0, "east"), ValueError, "lon must be a number"),
    (lambda e: velkar.Ephemeris("/nonexistent/de999.bin"), FileNotFoundError, "de999"),
    (lambda e: velkar.Ephemeris(model="iau2000"), ValueError,
     "model='iau2000': expected one of 'iau2006', 'iau1980'"),
    (lambda e: e.planet("mars", 2451545.0, model="fk5"), ValueError, "'iau2006', 'iau1980'"),
    (lambda e: e.stars({"ra": [1.0], "dec": [2.0]}, 2451545.0, units="library", model=1),
     ValueError, "'iau2006', 'iau1980'"),
    (lambda e: e.mean_place(1.0, 2.0, 2451545.0, model="new"), ValueError, "'iau2006'"),
    (lambda e: velkar.horizon(2451545.0, 1.0, 2.0, velkar.Site(0.0, 0.0), model=""),
     ValueError, "'iau2006', 'iau1980'"),
    (lambda e: velkar.lib.set_model("iau1976"), ValueError, "'iau2006', 'iau1980'"),
])
def test_bad_arguments(eph, call, exc, match):
    with pytest.raises(exc, match=match):
        call(eph)


def test_refused_file(tmp_path):
    bad = tmp_path / "junk.bin"
    bad.write_bytes(b"not an ephemeris" * 100)
    with pytest.raises(ValueError, match="junk.bin"):
        velkar.Ephemeris(bad)


def test_date_outside_the_ephemeris(eph):
    with pytest.raises(velkar.EphemerisRangeError,
                       match=r"2480000.5.*covers TDB JD 2436912.5 to 2473488.5 "
                             r"\(1959-12-10 to 2060-01-30\)"):
        eph.planet("mars", [2451545.0, 2480000.5])
    cat = random_catalog(3)
    with pytest.raises(velkar.EphemerisRangeError, match="1959-12-10"):
        eph.stars(cat, 2400000.5, units="library")
    assert issubclass(velkar.EphemerisRangeError, ValueError)


def test_errors_nan_marks_rows(eph):
    tjd = np.array([2451545.0, 2480000.5, 2455000.5, 2400000.5])
    p = eph.planet("saturn", tjd, errors="nan")
    assert list(p.status) == [0, 12, 0, 12]
    assert np.isnan(p.ra_hours[[1, 3]]).all() and np.isnan(p.distance_au[[1, 3]]).all()
    assert np.isfinite(p.ra_hours[[0, 2]]).all()
    assert p.ra_hours[2] == eph.planet("saturn", tjd[2]).ra_hours
    cat = random_catalog(4)
    s = eph.stars(cat, tjd, units="library", errors="nan")
    assert list(s.status) == [0, 2, 0, 2]
    assert np.isnan(s.dec_degrees[[1, 3]]).all()


def test_row_status_is_named_with_the_library_meaning(eph):
    # An instant whose celestial-pole offset is not a number: the batch
    # refuses that row with its own status, which the message names.
    t = velkar.Time.tt([2451545.0, 2451546.0])
    t._d["cel_pole_dx"] = np.array([0.0, np.nan])
    with pytest.raises(ValueError, match="row 1: status 102: the instant's TT - UT1 or "
                                         "celestial-pole offset is not a finite number"):
        eph.planet("mars", t)
    assert list(eph.planet("mars", t, errors="nan").status) == [0, 102]


# Hostile catalog values: what reaches the library as a NaN or an infinity
# is refused (-1), what overflows in the place computation is no place
# either (-2); both raise with errors="raise".
HOSTILE = [
    ("gaia", {"pmra": 1e160}, -2),
    ("gaia", {"pmdec": -1e200}, -2),
    ("gaia", {"radial_velocity": 1e170}, -2),
    ("gaia", {"pmra": np.inf}, -1),
    ("gaia", {"ref_epoch": np.nan}, -1),
    ("gaia", {"ref_epoch": np.inf}, -1),
    ("library", {"pm_ra": np.nan}, -1),
    ("library", {"pm_dec": -np.inf}, -1),
    ("library", {"parallax": np.nan}, -1),
    ("library", {"radial_velocity": 1e300, "parallax": 0.1}, -2),
]


@pytest.mark.parametrize("units,bad,status", HOSTILE)
def test_hostile_motions_are_no_place(eph, units, bad, status):
    base = ({"ra": [10.0, 20.0], "dec": [5.0, -5.0]} if units == "gaia"
            else {"ra": [1.0, 2.0], "dec": [5.0, -5.0]})
    cat = dict(base)
    for k, v in bad.items():
        cat[k] = [v, 0.1 if k == "parallax" else 0.0]
    t = velkar.Time.utc("2026-01-01T00:00:00Z")
    for site in (None, velkar.Site(52.0, 5.0)):
        p = eph.stars(cat, t, site=site, units=units, errors="nan")
        assert list(p.status) == [status, 0], (bad, site)
        assert np.isnan(p.ra_hours[0]) and np.isfinite(p.ra_hours[1])
        with pytest.raises(ValueError, match="row 0"):
            eph.stars(cat, t, site=site, units=units)


def test_star_rows_with_an_offset_that_is_not_a_number_fail_as_planets_do(eph):
    t = velkar.Time.tt([2451545.0, 2451546.0])
    t._d["cel_pole_dx"] = np.array([0.0, np.nan])
    cat = {"ra": [1.0, 1.0], "dec": [2.0, 2.0]}
    assert list(eph.stars(cat, t, units="library", errors="nan").status) == [0, 102]
    with pytest.raises(ValueError, match="row 1: status 102: the instant's TT - UT1 or "):
        eph.stars(cat, t, units="library")
    # The places no offset enters are placed, as a planet's are.
    assert list(eph.stars(cat, t, "astrometric", units="library").status) == [0, 0]


@pytest.mark.parametrize("height", [1e300, -1e300, 100_001.0, -12_001.0])
def test_site_height_outside_its_range_is_refused(height):
    with pytest.raises(ValueError, match="height .* is outside -12000 to 100000 m"):
        velkar.Site(10.0, 20.0, height)
    velkar.Site(10.0, 20.0, 8848.0)  # on the ground
    velkar.Site(10.0, 20.0, -11_000.0)


def test_boolean_catalog_columns_are_refused(eph):
    for units, name in (("gaia", "pmra"), ("library", "parallax"), ("gaia", "ra")):
        cat = {"ra": [1.0, 2.0], "dec": [3.0, 4.0], name: [True, False]}
        with pytest.raises(ValueError, match=f"column '{name}' is boolean"):
            eph.stars(cat, 2451545.0, units=units)


def test_negative_gaia_parallaxes_are_unknown_distances_and_counted(eph):
    # Gaia's negative parallaxes (noise about a small true one) place the
    # star as a parallax of zero does, and the rows are counted in a warning.
    t = velkar.Time.utc("2026-01-01T00:00:00Z")
    site = velkar.Site(52.0, 5.0)
    neg = {"ra": [10.0, 20.0, 30.0], "dec": [5.0, -5.0, 1.0], "parallax": [-0.4, -2.0, 1.5]}
    zero = dict(neg, parallax=[0.0, 0.0, 1.5])
    with pytest.warns(UserWarning, match="2 row\\(s\\) with a negative parallax"):
        p = eph.stars(neg, t, site=site)
    q = eph.stars(zero, t, site=site)
    assert np.array_equal(p.ra_hours, q.ra_hours) and np.array_equal(p.dec_degrees, q.dec_degrees)

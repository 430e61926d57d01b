"""The physical ephemeris of the bodies against Skyfield's independent
implementation of the same magnitude formulas (Mallama & Hilton 2018) and
its phase angles and illuminated fractions, on the same DE405."""

import os

import numpy as np
import pytest

import velkar

magnitudelib = pytest.importorskip("skyfield.magnitudelib")
from skyfield.api import load, load_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXCERPT = os.path.join(HERE, "..", "..", "tests", "data", "de405_excerpt.bsp")
PLANETS = ["mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune"]
# TT dates inside the DE405 excerpt's last segment of each body (Skyfield
# reads one segment a body: Mars' second, from 2000-01-25 to 03-28).
EXCERPT_DATES = np.array([2451570.5, 2451590.0, 2451610.75, 2451626.25])


@pytest.fixture(scope="module")
def sky():
    return load.timescale(builtin=True), load_file(EXCERPT)


SKYFIELD_FORMULA = {"mercury": "_mercury_magnitude", "venus": "_venus_magnitude",
                    "mars": "_mars_magnitude", "jupiter": "_jupiter_magnitude"}


@pytest.mark.parametrize("name", PLANETS + ["moon"])
def test_phase_angles_and_magnitudes_match_skyfield(eph, sky, name):
    # Both sides place the body on the same DE405 with the light time.  The
    # phase angle from Skyfield's own observations (the Earth observing the
    # body, the body observing the Sun when the light left it) agrees to
    # 1e-4 degree; the magnitudes of Skyfield's formulas at that geometry to
    # 1e-4 (Saturn's, Uranus' and Neptune's, which need the poles, below).
    ts, kernel = sky
    target = kernel[301 if name == "moon" else velkar._names.BODIES[name]]
    for tt in EXCERPT_DATES:
        p = eph.planet(name, tt)
        seen = kernel["earth"].at(ts.tt_jd(tt)).observe(target)
        sun = target.at(ts.tt_jd(tt - seen.light_time)).observe(kernel["sun"])
        a, b = -seen.position.au, sun.position.au
        r, delta = np.linalg.norm(b), np.linalg.norm(a)
        alpha = np.degrees(np.arccos(a @ b / (r * delta)))
        assert p.phase_angle_degrees == pytest.approx(alpha, abs=1e-4), tt
        assert p.illuminated_fraction == pytest.approx((1 + np.cos(np.radians(alpha))) / 2,
                                                       abs=1e-6)
        if name in SKYFIELD_FORMULA:
            want = getattr(magnitudelib, SKYFIELD_FORMULA[name])(r, delta, alpha)
            assert p.magnitude == pytest.approx(want, abs=1e-4), tt


def _vector(ra_hours, dec_degrees, r):
    a, d = np.radians(ra_hours * 15.0), np.radians(dec_degrees)
    return r * np.array([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)])


def _geometry(eph, name, tt, pole):
    """r, delta, phase angle and the planetocentric latitudes of the Sun
    and the Earth over the planet's equator, from the package's astrometric
    places (the oracle's inputs)."""
    p = eph.planet(name, tt, place="astrometric")
    s = eph.planet("sun", tt, place="astrometric")
    body = _vector(p.ra_hours, p.dec_degrees, p.light_time_distance_au)
    to_sun = _vector(s.ra_hours, s.dec_degrees, s.light_time_distance_au) - body
    to_earth = -body
    n = _vector(pole[0] / 15.0, pole[1], 1.0)
    lat = [np.degrees(np.arcsin(n @ u / np.linalg.norm(u))) for u in (to_sun, to_earth)]
    r, delta = np.linalg.norm(to_sun), np.linalg.norm(to_earth)
    alpha = np.degrees(np.arccos(to_sun @ to_earth / (r * delta)))
    return p, r, delta, alpha, lat[0], lat[1]


def test_saturn_across_its_ring_tilts_and_uranus_across_its_seasons(eph):
    # Every 13 months from 1996 to 2039: Saturn's rings from edge-on (1995,
    # 2009, 2025, 2038-39) to open 27 degrees, both faces, and the Earth on
    # the unlit face near each crossing; Uranus from pole-on (1985) to
    # equator-on (2007).  The poles are the IAU ones (2015); the oracle's
    # formulas are fed the same geometry, so they agree to 1e-6.
    saturn_pole = (40.589, 83.537)
    uranus_pole = (257.311, -15.175)
    flattening = 1.0 - 24973.0 / 25559.0
    ring_tilts = []
    for tt in 2450083.5 + 396.0 * np.arange(40):
        p, r, delta, alpha, sun_lat, earth_lat = _geometry(eph, "saturn", tt, saturn_pole)
        want = magnitudelib._saturn_magnitude(r, delta, alpha, sun_lat, earth_lat)
        # The pole here is J2000's; the almanac's moves 0.036 degree a
        # century, which near edge-on tilts is worth some 1e-5 magnitude.
        assert p.magnitude == pytest.approx(want, abs=1e-4), tt
        ring_tilts.append(earth_lat)
        p, r, delta, alpha, sun_lat, earth_lat = _geometry(eph, "uranus", tt, uranus_pole)
        graphic = [np.degrees(np.arctan(np.tan(np.radians(b)) / (1 - flattening) ** 2))
                   for b in (sun_lat, earth_lat)]
        want = magnitudelib._uranus_magnitude(r, delta, alpha, *graphic)
        assert p.magnitude == pytest.approx(want, abs=1e-6), tt
    assert min(ring_tilts) < -20 and max(ring_tilts) > 20


@pytest.mark.parametrize("year", [1985.5, 1995.5, 2010.5])
def test_neptune_secular_brightening(eph, year):
    # Neptune's V(1,0) brightens linearly from 1980 to 2000.
    tt = 2451545.0 + (year - 2000.0) * 365.25
    p, r, delta, alpha, _, _ = _geometry(eph, "neptune", tt, (299.36, 43.46))
    want = magnitudelib._neptune_magnitude(r, delta, alpha, year)
    assert p.magnitude == pytest.approx(want, abs=1e-6)


def test_moon_fields_and_the_sun():
    eph = velkar.Ephemeris()
    # 2024-04-08 18:21 UTC was new Moon; a day later the Moon is a crescent.
    t = velkar.Time.utc(2460409.264583 + 1.0)
    moon = eph.planet("moon", t)
    assert moon.age_days == pytest.approx(1.0, abs=1e-3)
    assert moon.phase_name == "waxing_crescent"
    assert moon.elongation_degrees > 0  # east of the Sun, in the evening sky
    sun = eph.planet("sun", t)
    assert "age_days" not in sun
    assert np.isnan(sun.phase_angle_degrees) and np.isnan(sun.elongation_degrees)
    assert sun.magnitude == pytest.approx(-26.74 + 5 * np.log10(sun.light_time_distance_au),
                                          abs=1e-6)


def test_many_dates_agree_with_one_date_calls():
    """Dates across two new Moons and one outside the file: every field as
    a call for that date alone gives it (the Moon's age to the new-Moon
    search's 1e-7 day), however late the fields are first read."""
    import pickle

    eph = velkar.Ephemeris()
    tt = np.append(2460390.0 + np.arange(0.0, 60.0, 0.7), 2500000.0)
    p = eph.planet("moon", tt, errors="nan")
    tt[:] = 2451545.0  # the caller's array changed before the fields are read
    p = pickle.loads(pickle.dumps(p))
    assert p.status[-1] != 0 and np.isnan(p.magnitude[-1]) and p.phase_name[-1] != p.phase_name[-1]
    for k, jd in enumerate(2460390.0 + np.arange(0.0, 60.0, 0.7)):
        one = eph.planet("moon", jd)
        for name in ("light_time_distance_au", "magnitude", "phase_angle_degrees",
                     "elongation_degrees", "angular_diameter_arcsec", "ra_hours"):
            assert p[name][k] == one[name], (name, jd)
        assert p.phase_name[k] == one.phase_name
        assert p.age_days[k] == pytest.approx(one.age_days, abs=2e-7)


def test_star_elongations_match_skyfield(eph, sky):
    # Sirius and Vega (the bright-star list's values) with their catalog V:
    # the elongation from the Sun of Skyfield's apparent places, to 1e-4
    # degree; in February 2000 (the Sun near longitude 321) Sirius (104)
    # stands east of the Sun, Vega (285) west.
    from skyfield.api import Star

    ts, kernel = sky
    cat = {"ra": np.array([101.287155333, 279.234734792]),
           "dec": np.array([-16.716115861, 38.783688944]),
           "pmra": np.array([-546.01, 200.94]), "pmdec": np.array([-1223.07, 286.23]),
           "parallax": np.array([379.21, 130.23]), "radial_velocity": np.array([-5.5, -20.6]),
           "vmag": np.array([-1.46, 0.03])}
    tt = 2451585.5
    p = eph.stars(cat, tt, physical=True)
    np.testing.assert_array_equal(p.magnitude, cat["vmag"])
    assert p.elongation_degrees[0] > 0 > p.elongation_degrees[1]
    earth = kernel["earth"].at(ts.tt_jd(tt))
    sun = earth.observe(kernel["sun"]).apparent()
    for k in range(2):
        star = Star(ra_hours=cat["ra"][k] / 15, dec_degrees=cat["dec"][k],
                    ra_mas_per_year=cat["pmra"][k], dec_mas_per_year=cat["pmdec"][k],
                    parallax_mas=cat["parallax"][k], radial_km_per_s=cat["radial_velocity"][k])
        want = earth.observe(star).apparent().separation_from(sun).degrees
        assert abs(p.elongation_degrees[k]) == pytest.approx(want, abs=1e-4)
    assert "magnitude" not in eph.stars(cat, tt)

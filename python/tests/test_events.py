"""velkar.events: the Moon's phases, the seasons, the Moon's apsides, the
planets' events, the eclipses and an occultation, against Skyfield on the
same DE405 (the excerpt's span)."""

import os

import numpy as np
import pytest

import velkar

almanac = pytest.importorskip("skyfield.almanac")
from skyfield.api import load, load_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXCERPT = os.path.join(HERE, "..", "..", "tests", "data", "de405_excerpt.bsp")
PHASES = ["new_moon", "first_quarter", "full_moon", "last_quarter"]


def test_phases_and_solstice_match_skyfield(eph):
    # Inside the excerpt (1999-11-21 to 2000-03-28): Skyfield's
    # almanac.moon_phases and almanac.seasons, the same longitudes of date
    # under IAU 2006/2000A, agree to a few hundredths of a second.
    ts, kernel = load.timescale(builtin=True), load_file(EXCERPT)
    t0, t1 = ts.tt_jd(2451515.5), ts.tt_jd(2451620.5)
    t, y = almanac.find_discrete(t0, t1, almanac.moon_phases(kernel))
    expected = [(PHASES[k], jd) for k, jd in zip(y, t.tt)]
    t, y = almanac.find_discrete(t0, t1, almanac.seasons(kernel))
    names = ["march_equinox", "june_solstice", "september_equinox", "december_solstice"]
    expected = sorted(expected + [(names[k], jd) for k, jd in zip(y, t.tt)], key=lambda e: e[1])
    got = velkar.events(eph, velkar.Time.tt(2451515.5), velkar.Time.tt(2451620.5),
                        kinds="phases,seasons", model="iau2006")
    assert [e["event"] for e in got] == [e[0] for e in expected]
    diff = np.array([e["jd_tt"] for e in got]) - np.array([e[1] for e in expected])
    assert np.abs(diff).max() * 86400.0 < 0.2


def test_rows_are_dataframe_ready_with_local_times(eph):
    site = velkar.Site(-24.6272, -70.4042, 2635.0, time_zone="America/Santiago")
    rows = velkar.events(eph, "2024-01-01T00:00:00Z", "2024-04-01T00:00:00Z",
                         kinds=["full_moon", "apsides", "march_equinox"], site=site)
    assert len({tuple(r) for r in rows}) == 1  # the same keys in every row
    assert [r["jd_tt"] for r in rows] == sorted(r["jd_tt"] for r in rows)
    kinds = {r["event"] for r in rows}
    assert kinds == {"full_moon", "perigee", "apogee", "march_equinox"}
    for r in rows:
        assert (r["distance_km"] is not None) == (r["event"] in ("perigee", "apogee"))
        assert r["time_zone"] == "America/Santiago" and r["local"].endswith("-03:00")
    # The published March equinox of 2024: 03:06 UT on the 20th.
    eq = next(r for r in rows if r["event"] == "march_equinox")
    assert eq["utc"].startswith("2024-03-20T03:06")


def test_mercury_conjunctions_match_skyfield(eph):
    # Inside the excerpt Mercury passes the Sun twice: superior conjunction
    # in January 2000, inferior on 2000-03-01; Skyfield's
    # almanac.oppositions_conjunctions finds both from the same longitudes.
    ts, kernel = load.timescale(builtin=True), load_file(EXCERPT)
    t0, t1 = ts.tt_jd(2451515.5), ts.tt_jd(2451620.5)
    t, _ = almanac.find_discrete(
        t0, t1, almanac.oppositions_conjunctions(kernel, kernel["mercury barycenter"]))
    got = velkar.events(eph, velkar.Time.tt(2451515.5), velkar.Time.tt(2451620.5),
                        kinds=["planets"], model="iau2006")
    conj = [r for r in got if r["event"].endswith("_conjunction")]
    assert [r["event"] for r in conj] == ["superior_conjunction", "inferior_conjunction"]
    assert {r["object"] for r in conj} == {"Mercury"}
    assert np.abs(np.array([r["jd_tt"] for r in conj]) - t.tt).max() * 86400.0 < 5.0
    for r in got:
        assert (r["elongation_degrees"] is not None) == r["event"].startswith("greatest")


def test_eclipses_match_skyfield_and_carry_flat_columns(eph):
    # The total lunar eclipse of 2000-01-21 against Skyfield's
    # eclipselib on the excerpt (its own shadow enlargement: umbral
    # magnitudes 0.006 larger); the partial solar eclipse of 2000-02-05
    # (seen from no inhabited site, so not from Paris either).
    eclipselib = pytest.importorskip("skyfield.eclipselib")
    ts, kernel = load.timescale(builtin=True), load_file(EXCERPT)
    t, y, details = eclipselib.lunar_eclipses(ts.tt_jd(2451545.5), ts.tt_jd(2451600.5), kernel)
    paris = velkar.Site(48.86, 2.35)
    got = velkar.events(eph, velkar.Time.tt(2451545.5), velkar.Time.tt(2451600.5),
                        kinds="eclipses", site=paris, model="iau2006")
    assert [(r["event"], r["eclipse_kind"]) for r in got] == [
        ("lunar_eclipse", "total"), ("solar_eclipse", "partial")]
    moon, sun = got
    assert abs(moon["jd_tt"] - t.tt[0]) * 86400.0 < 2.0
    radius = details["moon_radius_radians"][0]
    umbral = (details["umbra_radius_radians"][0] + radius
              - details["closest_approach_radians"][0]) / (2 * radius)
    assert abs(moon["umbral_magnitude"] - umbral) < 0.01
    assert moon["P1"] < moon["U1"] < moon["U2"] < moon["utc"] < moon["U3"] < moon["U4"] < moon["P4"]
    assert moon["C1"] is None and moon["local_eclipsed"] is None
    assert sun["P1"] is None and sun["umbral_magnitude"] is None
    assert sun["latitude_degrees"] < -60.0  # greatest eclipse off Antarctica
    assert sun["local_eclipsed"] is False and sun["C1"] is None
    # Every row has the same columns, ready for a DataFrame.
    assert len({tuple(r) for r in got}) == 1
    plain = velkar.events(eph, velkar.Time.tt(2451545.5), velkar.Time.tt(2451600.5),
                          kinds="phases")
    assert "eclipse_kind" not in plain[0]


@pytest.mark.parametrize("kinds, says", [
    ("occultations", "need a site"),
    ("phases,bogus", "not a kind"),
    ("", "no kind"),
])
def test_refused_kinds(eph, kinds, says):
    with pytest.raises(ValueError, match=says):
        velkar.events(eph, "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", kinds=kinds)


def test_refused_spans(eph):
    with pytest.raises(ValueError, match="200 years"):
        velkar.events(eph, "1960-01-01T00:00:00Z", "2200-01-01T00:00:00Z")
    with pytest.raises(velkar.EphemerisRangeError):
        velkar.events(eph, "2059-12-01T00:00:00Z", "2061-01-01T00:00:00Z")


def test_occultation_of_neptune_matches_skyfield_geometry(eph):
    # Neptune passed behind the waning crescent on 2000-03-02 near 23:26 UT
    # seen from Sydney, going in at the bright limb and out at the dark one.
    # At each contact Skyfield's topocentric apparent angle between Neptune
    # and the Moon (same DE405) equals the Moon's semi-diameter (radius
    # 1737.4 km) to a fraction of an arcsecond.
    from skyfield.api import wgs84
    site = velkar.Site(-33.87, 151.21, 0.0)
    rows = velkar.events(eph, "2000-03-02T12:00:00Z", "2000-03-03T12:00:00Z",
                         kinds="occultations", site=site, model="iau2006")
    assert [(r["event"], r["object"], r["limb"]) for r in rows] == [
        ("occultation_disappearance", "Neptune", "bright"),
        ("occultation_reappearance", "Neptune", "dark")]
    assert rows[0]["utc"].startswith("2000-03-02T23:2")
    ts, kernel = load.timescale(builtin=True), load_file(EXCERPT)
    here = kernel["earth"] + wgs84.latlon(-33.87, 151.21)
    for r in rows:
        assert r["moon_altitude_degrees"] > 0.0 and 0.05 < r["illuminated_fraction"] < 0.3
        t = ts.tt_jd(r["jd_tt"])
        moon = here.at(t).observe(kernel["moon"]).apparent()
        neptune = here.at(t).observe(kernel["neptune barycenter"]).apparent()
        semi = np.degrees(np.arcsin(1737.4 / moon.distance().km)) * 3600.0
        assert abs(moon.separation_from(neptune).arcseconds() - semi) < 0.5


def test_occultations_need_a_site(eph):
    with pytest.raises(ValueError, match="need a site"):
        velkar.events(eph, "2000-01-01T00:00:00Z", "2000-02-01T00:00:00Z",
                      kinds="phases,occultations")
    rows = velkar.events(eph, "2000-01-01T00:00:00Z", "2000-02-01T00:00:00Z", kinds="all")
    assert rows and not any(r["event"].startswith("occultation") for r in rows)
    assert all(r["limb"] is None for r in rows)

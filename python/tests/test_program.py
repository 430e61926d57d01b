"""The package and the velkar program give the same places and events, under
the same names.  The program is the one VELKAR_PROGRAM names (scripts/test.sh
sets it), else the one of this source tree's normal build; the tests fail
when a program named so, or any program under CI, is missing, and are
skipped only on a developer's machine without a build."""

import json
import os
import subprocess

import numpy as np
import pytest

import velkar

BUILD_TREE_PROGRAM = os.path.join(os.path.dirname(__file__), "..", "..", "build", "release",
                                  "app", "velkar")
PROGRAM = os.environ.get("VELKAR_PROGRAM") or BUILD_TREE_PROGRAM


@pytest.fixture(autouse=True, scope="module")
def program_present():
    if os.path.isfile(PROGRAM) and os.access(PROGRAM, os.X_OK):
        return
    if os.environ.get("VELKAR_PROGRAM"):
        pytest.fail(f"VELKAR_PROGRAM={PROGRAM}: no such program")
    if os.environ.get("CI"):
        pytest.fail(f"{PROGRAM}: the velkar program is not built (set VELKAR_PROGRAM)")
    pytest.skip(f"{PROGRAM}: the velkar program is not built")


def program(*args):
    out = subprocess.run([PROGRAM, *args, "--format", "json"], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)


MODELS = [[], ["--model", "iau2006"], ["--model", "iau1980"]]


def model_kw(args):
    """The package's model of the program's arguments (the default of both
    is iau2006)."""
    return {"model": args[1]} if args else {}


@pytest.mark.parametrize("model", MODELS)
def test_planet_places_and_names(eph, model):
    doc = program("planet", "mars", "--date", "2026-12-20T21:00:00Z", "--site", "greenwich",
                  *model)
    obj = doc["objects"][0]
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    p = eph.planet("mars", t, site=velkar.Site.named("greenwich"), **model_kw(model))
    assert doc["date"]["jd_tt"] == float(t.tt)
    assert doc["date"]["delta_t_seconds"] == float(t.delta_t)
    assert doc["model"] == p.model == (model[1] if model else "iau2006")
    for k in ("ra_hours", "dec_degrees", "distance_au", "light_time_distance_au",
              "magnitude", "phase_angle_degrees", "angular_diameter_arcsec",
              "azimuth_degrees", "altitude_degrees",
              "zenith_distance_degrees", "ra_refracted_hours", "dec_refracted_degrees",
              "above_horizon"):
        assert obj[k] == p[k], k
    # An ephemeris opened with a model gives its places by default.
    q = velkar.Ephemeris(eph.path, model=p.model).planet("mars", t,
                                                         site=velkar.Site.named("greenwich"))
    assert (q.ra_hours, q.azimuth_degrees) == (p.ra_hours, p.azimuth_degrees)


@pytest.mark.parametrize("model", MODELS)
def test_star_in_catalog_units(eph, model):
    doc = program("star", "--ra", "279.23473479", "--dec", "38.78368896", "--pmra", "200.94",
                  "--pmdec", "286.23", "--parallax", "130.23", "--rv", "-13.5", "--epoch",
                  "2016.0", "--date", "2026-08-01T22:00:00Z", *model)
    obj = doc["objects"][0]
    cat = {"ra": [279.23473479], "dec": [38.78368896], "pmra": [200.94], "pmdec": [286.23],
           "parallax": [130.23], "radial_velocity": [-13.5], "ref_epoch": [2016.0]}
    p = eph.stars(cat, velkar.Time.utc("2026-08-01T22:00:00Z"), **model_kw(model))
    assert (obj["ra_hours"], obj["dec_degrees"]) == (p.ra_hours[0], p.dec_degrees[0])


# The program and the package take the same local days: UTC for a site by
# coordinates, a zone (with daylight saving: Washington in June is UTC-4),
# a fixed offset, or the nights from noon to noon; and the lower transits
# of the Moon, circumpolar at Tromso that day.
@pytest.mark.parametrize("lat,lon,date,zone", [
    (38.8895, -77.0353, "2024-06-20", {"tz": "America/New_York"}),
    (10.0, 37.5, "2024-06-21", {"utc_offset": 3.0}),
    (10.0, -7.5, "2022-06-20T12:00:00Z", {}),
    (-24.6272, -70.4042, "2025-12-21T03:00", {"tz": "America/Santiago", "night": True}),
    (69.6492, 18.9553, "2026-12-21", {"lower": True}),
])
@pytest.mark.parametrize("model", MODELS)
def test_rise_set_events(eph, model, lat, lon, date, zone):
    args = {"tz": ["--tz", zone.get("tz")], "night": ["--night"],
            "utc_offset": ["--utc-offset", str(zone.get("utc_offset"))], "lower": ["--lower"]}
    extra = [a for k in zone for a in args[k]]
    doc = program("rise-set", "moon", "--site", f"{lat},{lon}", "--date", date, *extra, *model)
    ev = velkar.rise_set(eph, "moon", velkar.Site(lat, lon), date, **zone, **model_kw(model))
    assert ev == doc["events"]
    assert ("lower_transit" in [e["event"] for e in ev]) == ("lower" in zone)


def test_the_models_differ_where_they_should(eph):
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    new, old = (eph.planet("mars", t, model=m) for m in ("iau2006", "iau1980"))
    # Mars at tens of milliarcseconds between the models: not the same
    # numbers, and not further apart than the models are.
    sep = np.hypot((new.ra_hours - old.ra_hours) * 15.0 * np.cos(np.radians(new.dec_degrees)),
                   new.dec_degrees - old.dec_degrees) * 3.6e6
    assert 1.0 < sep < 200.0


@pytest.mark.parametrize("name,place", [("mars", "topocentric"), ("moon", "local"),
                                        ("jupiter", "astrometric")])
def test_light_time_distance_from_the_places_origin(eph, name, place):
    # Both front ends measure it from where distance_au is measured: the
    # site for the places seen from it, the Earth's centre otherwise.
    doc = program("planet", name, "--date", "2026-12-21T09:46:00Z", "--site", "paranal",
                  "--place", place)
    obj = doc["objects"][0]
    t = velkar.Time.utc("2026-12-21T09:46:00Z")
    p = eph.planet(name, t, place=place, site=velkar.Site.named("paranal"))
    assert obj["light_time_distance_au"] == p.light_time_distance_au
    assert obj["distance_au"] == p.distance_au
    # The gap is the body's barycentric motion over the light time (499 s
    # an AU): under 32 km/s, the Moon's at most (the Earth's 30.3 and its own
    # 1.1), so even the Moon's 1.2 s shows some 30 km.
    gap_km = abs(p.light_time_distance_au - p.distance_au) * 149597870.7
    assert 0 < gap_km < 32.0 * p.distance_au * 499.0


def test_tonight_is_the_programs_night(eph):
    doc = program("tonight", "--site", "paranal", "--date", "2026-12-21")
    t = velkar.tonight(eph, velkar.Site.named("paranal"), "2026-12-21")
    assert [x["name"] for x in doc["objects"]] == list(t["objects"]["name"])
    assert doc["night"]["sunset"]["local"] == t["night"]["sunset"]
    assert doc["moon"]["phase"] == t["moon"]["phase"]


SMALL_BODY_SPK = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data",
                              "small_body.bsp")


@pytest.mark.parametrize("model", MODELS)
def test_small_bodies_and_star_elongations_at_the_programs_instant(eph, model):
    # Instants whose TT a double does not hold: under iau2006 both front
    # ends pass the part it drops to the comet, asteroid and source places
    # and to a star's elongation, so they agree to the bit (as they do
    # under iau1980, which takes the one double).
    paranal = velkar.Site.named("paranal")
    vesta_at, ceres_at, vega_at = ("2025-01-01T03:17:00Z", "2020-01-20T03:17:00Z",
                                   "2026-08-01T22:00:00Z")
    for date in (vesta_at, ceres_at, vega_at):
        assert velkar.Time.utc(date).jd_tt_low != 0.0
    kw = model_kw(model)
    common = ["--site", "paranal", "--place", "topocentric", *model]
    doc = program("minor", "--elements", "/usr/share/kstars/asteroids.dat", "Vesta", "--date",
                  vesta_at, *common)
    p = eph.minor(velkar.MinorBodies.read("/usr/share/kstars/asteroids.dat")["Vesta"],
                  velkar.Time.utc(vesta_at), place="topocentric", site=paranal, **kw)
    doc_spk = program("planet", "--spk", SMALL_BODY_SPK, "ceres", "--date", ceres_at, *common)
    q = eph.spk_body(SMALL_BODY_SPK, "ceres", velkar.Time.utc(ceres_at), "topocentric", paranal,
                     **kw)
    for o, r in ((doc["objects"][0], p), (doc_spk["objects"][0], q)):
        assert (o["ra_hours"], o["dec_degrees"]) == (float(np.ravel(r.ra_hours)[0]),
                                                     float(np.ravel(r.dec_degrees)[0]))
    assert doc_spk["objects"][0]["altitude_degrees"] == float(np.ravel(q.altitude_degrees)[0])
    doc_star = program("star", "--ra", "279.23473479", "--dec", "38.78368896", "--pmra", "200.94",
                       "--pmdec", "286.23", "--parallax", "130.23", "--rv", "-13.5", "--date",
                       vega_at, *model)
    cat = {"ra": [279.23473479], "dec": [38.78368896], "pmra": [200.94], "pmdec": [286.23],
           "parallax": [130.23], "radial_velocity": [-13.5]}
    s = eph.stars(cat, velkar.Time.utc(vega_at), physical=True, **kw)
    assert doc_star["objects"][0]["elongation_degrees"] == s.elongation_degrees[0]

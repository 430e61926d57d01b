"""The package and the velkar program give the same places and events, under
the same names (when the program of this source tree's normal build is
there)."""

import json
import os
import subprocess

import numpy as np
import pytest

import velkar

PROGRAM = os.path.join(os.path.dirname(__file__), "..", "..", "build", "release", "tools",
                       "velkar")
pytestmark = [
    pytest.mark.skipif(not os.path.exists(PROGRAM), reason="velkar program not built"),
    pytest.mark.skipif(not velkar._core.have_almanac, reason="needs the almanac library"),
]


def program(*args):
    out = subprocess.run([PROGRAM, *args, "--format", "json"], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)


def test_planet_places_and_names(eph):
    doc = program("planet", "mars", "--date", "2026-12-20T21:00:00Z", "--site", "greenwich")
    obj = doc["objects"][0]
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    p = eph.planet("mars", t, site=velkar.Site.named("greenwich"))
    assert doc["date"]["jd_tt"] == float(t.tt)
    assert doc["date"]["delta_t_seconds"] == float(t.delta_t)
    for k in ("ra_hours", "dec_degrees", "distance_au", "azimuth_degrees", "altitude_degrees",
              "zenith_distance_degrees", "ra_refracted_hours", "dec_refracted_degrees",
              "above_horizon"):
        assert obj[k] == p[k], k


def test_star_in_catalog_units(eph):
    doc = program("star", "--ra", "279.23473479", "--dec", "38.78368896", "--pmra", "200.94",
                  "--pmdec", "286.23", "--parallax", "130.23", "--rv", "-13.5", "--epoch",
                  "2016.0", "--date", "2026-08-01T22:00:00Z")
    obj = doc["objects"][0]
    cat = {"ra": [279.23473479], "dec": [38.78368896], "pmra": [200.94], "pmdec": [286.23],
           "parallax": [130.23], "radial_velocity": [-13.5], "ref_epoch": [2016.0]}
    p = eph.stars(cat, velkar.Time.utc("2026-08-01T22:00:00Z"))
    assert (obj["ra_hours"], obj["dec_degrees"]) == (p.ra_hours[0], p.dec_degrees[0])


def test_rise_set_events(eph):
    doc = program("rise-set", "moon", "--site", "38.8895,-77.0353", "--date", "2024-06-20")
    ev = velkar.rise_set(eph, "moon", velkar.Site(38.8895, -77.0353), "2024-06-20")
    assert ev == doc["events"]

"""Comets and asteroids: the kstars-data element files read whole (rows
counted with Python's json apart from the reader), the places against the
velkar program's and the library's one-body path, and the field search
against the places of every body."""

import gzip
import json
import os
import subprocess

import numpy as np
import pytest

import velkar

ASTEROIDS = "/usr/share/kstars/asteroids.dat"
COMETS = "/usr/share/kstars/comets.dat"
COMETELS = "/usr/share/kstars/cometels.json.gz"


@pytest.fixture(scope="module")
def asteroids():
    return velkar.MinorBodies.read(ASTEROIDS)


@pytest.mark.parametrize("path,rows", [
    (ASTEROIDS, lambda: len(json.load(open(ASTEROIDS))["data"])),
    (COMETS, lambda: len(json.load(open(COMETS))["data"])),
    (COMETELS, lambda: len(json.load(gzip.open(COMETELS)))),
])
def test_every_row_read_or_named_as_left_out(path, rows):
    b = velkar.MinorBodies.read(path)
    assert len(b) + len(b.skipped) == rows()
    df = b.to_pandas()
    assert len(df) == len(b)
    assert np.isfinite(df["e"]).all() and np.isfinite(df["i"]).all()
    assert (df["full_name"] != "").all()


def test_table_columns_and_selection(asteroids):
    assert asteroids.skipped == ["row 4234 (2002 PD153): no mean anomaly (ma)"]
    ceres = asteroids["Ceres"]
    assert len(ceres) == 1
    assert ceres.number[0] == 1 and ceres.designation[0] == "A801 AA"
    assert ceres.h[0] == 3.33 and ceres.epoch[0] == 2459800.5
    two = asteroids[["ceres", "4"]]
    assert list(two.name) == ["Ceres", "Vesta"]
    with pytest.raises(KeyError, match="Nosuch"):
        asteroids["Nosuch"]
    with pytest.raises(ValueError, match="row 1, field \"e\""):
        bad = os.path.join(os.environ["XDG_DATA_HOME"], "bad.json")
        with open(bad, "w") as f:
            f.write('{"fields":["full_name","e"],"data":[["1 Ceres","0.x"]]}')
        velkar.MinorBodies.read(bad)


def test_places_over_bodies_and_over_dates(eph, asteroids):
    t = velkar.Time.utc("2025-01-01T00:00:00Z")
    all_ = eph.minor(asteroids, t, place="astrometric")
    assert all_["ra_hours"].shape == (len(asteroids),)
    assert (all_.status == 0).all()
    k = asteroids.find("Vesta")
    week = eph.minor(asteroids["Vesta"], velkar.Time.utc(
        ["2024-12-29T00:00:00Z", "2025-01-01T00:00:00Z", "2025-01-04T00:00:00Z"]),
        place="astrometric")
    # The same body at the same instant, placed alone or among all.
    assert week.ra_hours[1] == all_.ra_hours[k]
    assert week.dec_degrees[1] == all_.dec_degrees[k]
    assert week.magnitude[1] == pytest.approx(all_.magnitude[k], abs=1e-12)
    # Against the program's JSON (the same almanac, another front end).
    program = os.environ.get("VELKAR_PROGRAM")
    if program:
        out = subprocess.run([program, "minor", "--elements", ASTEROIDS, "Vesta", "--date",
                              "2025-01-01", "--place", "astrometric", "--format", "json"],
                             capture_output=True, text=True, check=True).stdout
        o = json.loads(out)["objects"][0]
        assert o["ra_hours"] == pytest.approx(week.ra_hours[1], abs=1e-12)
        assert o["magnitude"] == pytest.approx(week.magnitude[1], abs=1e-9)
    df = week.to_pandas()
    assert list(df["name"]) == ["Vesta"] * 3
    with pytest.raises(ValueError, match="2 bodies and 3 instants"):
        eph.minor(asteroids[["Ceres", "Vesta"]], velkar.Time.utc(
            ["2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z", "2025-01-03T00:00:00Z"]))


def test_field_against_the_places_of_every_body(eph, asteroids):
    t = velkar.Time.utc("2025-01-01T00:00:00Z")
    ra0, dec0, radius = 100.0, 20.0, 3.0
    all_ = eph.minor(asteroids, t, place="astrometric")
    a, d = np.radians(all_.ra_hours * 15), np.radians(all_.dec_degrees)
    a0, d0 = np.radians(ra0), np.radians(dec0)
    cos_sep = np.sin(d) * np.sin(d0) + np.cos(d) * np.cos(d0) * np.cos(a - a0)
    inside = set(np.nonzero(np.degrees(np.arccos(np.clip(cos_sep, -1, 1))) <= radius)[0])
    f = eph.field(asteroids, t, ra0, dec0, radius)
    assert set(f["index"]) == inside and len(inside) > 3
    assert (np.diff(f.separation_degrees) >= 0).all()
    assert np.isfinite(f.motion_ra_arcsec_per_hour).all()
    with pytest.raises(ValueError, match="radius"):
        eph.field(asteroids, t, 10, 5, 0)


MPCORB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data",
                      "mpcorb_excerpt.dat")


def test_events_of_an_asteroid_as_the_program_finds_them(eph):
    # Ceres' opposition of 2025-10-02 and its closest approach the next
    # day, alone ("minor", the default with bodies) and merged with the
    # planets' oppositions; the same instants as velkar events --elements.
    bodies = velkar.MinorBodies.read(MPCORB)
    rows = velkar.events(eph, "2025-09-01", "2025-11-01", bodies=bodies, names=["Ceres"])
    assert [(r["event"], r["object"]) for r in rows] == [("opposition", "Ceres"),
                                                          ("closest_approach", "Ceres")]
    assert rows[0]["utc"].startswith("2025-10-02") and rows[0]["distance_au"] is None
    assert abs(rows[1]["distance_au"] - 1.96) < 0.01
    merged = velkar.events(eph, "2025-09-01", "2025-11-01", kinds="opposition",
                           bodies=bodies["Ceres"])
    assert [r["object"] for r in merged] == ["Saturn", "Neptune", "Ceres"]
    prog = os.environ.get("VELKAR_PROGRAM")
    if prog:
        out = subprocess.run([prog, "events", "--elements", MPCORB, "Ceres", "--from",
                              "2025-09-01", "--to", "2025-11-01", "--format", "json"],
                             capture_output=True, text=True, check=True).stdout
        assert [e["jd_tt"] for e in json.loads(out)["events"]] == [r["jd_tt"] for r in rows]
    with pytest.raises(KeyError, match="Cerez"):
        velkar.events(eph, "2025-09-01", "2025-11-01", bodies=bodies, names=["Cerez"])
    with pytest.raises(ValueError, match="bodies"):
        velkar.events(eph, "2025-09-01", "2025-11-01", names=["Ceres"])
    with pytest.raises(ValueError, match="no event of a comet"):
        velkar.events(eph, "2025-09-01", "2025-11-01", kinds="phases", bodies=bodies["Ceres"])


def test_tonight_lists_a_bright_asteroid(eph):
    # Ceres at opposition, magnitude 7.6 in Cetus, up through the night at
    # Greenwich; left out below a limit of 7.
    bodies = velkar.MinorBodies.read(MPCORB)
    site = velkar.Site(51.48, 0.0)
    o = velkar.tonight(eph, site, "2025-10-02", mag=8.0, bodies=bodies, names="Ceres")["objects"]
    k = o["name"].index("Ceres")
    assert o["kind"][k] == "minor" and o["constellation"][k] == "Cet"
    assert abs(o["magnitude"][k] - 7.6) < 0.15
    assert o["rise_jd"][k] < o["transit_jd"][k] < o["set_jd"][k]
    faint = velkar.tonight(eph, site, "2025-10-02", mag=7.0, bodies=bodies["Ceres"])["objects"]
    assert "Ceres" not in faint["name"]

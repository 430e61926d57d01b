"""Comets and asteroids of small-body SPK files: Ephemeris.spk_body and SmallBodies."""

import os

import numpy as np
import pytest

import velkar

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURE = os.path.join(ROOT, "tests", "data", "small_body.bsp")
DE405_SPK = os.path.join(ROOT, "tests", "data", "de405_excerpt.bsp")
GREENWICH = velkar.Site(51.4779, -0.0015, 46.0)


@pytest.mark.parametrize("model", ["iau2006", "iau1980"])
@pytest.mark.parametrize("place,site", [("astrometric", None), ("apparent", GREENWICH),
                                        ("local", GREENWICH)])
def test_spk_body_is_the_planet_it_holds(eph, model, place, site):
    # The DE405 SPK excerpt's Mars barycentre (4) is DE405's Mars: the two
    # paths differ by the AU only (the SPK's km at 149597870.7 km, DE405's
    # own 149597870.691), some microarcseconds.
    t = velkar.Time.tt(2451545.0 + np.arange(0.0, 3.0, 0.5))
    a = eph.spk_body(DE405_SPK, "4", t, place, site, model=model)
    b = eph.planet("mars", t, place, site, model=model)
    for k in ["ra_hours", "dec_degrees"] + (["altitude_degrees"] if site else []):
        scale = 15.0 if k == "ra_hours" else 1.0
        np.testing.assert_allclose(a[k] * scale, b[k] * scale, rtol=0, atol=2e-9, err_msg=k)
    np.testing.assert_allclose(a.distance_au, b.distance_au, rtol=0, atol=2e-10)


def test_small_bodies_file_names_its_bodies_and_refuses_what_it_lacks(eph):
    sb = velkar.SmallBodies(FIXTURE)
    assert [(s["target"], s["type"]) for s in sb.segments()] == [(2000001, 13), (1000012, 21),
                                                            (1000013, 1)]
    assert sb.find("Ceres") == 2000001
    pos, vel, centre = sb.state(1000012, 2458849.5 + 10.0)
    assert centre == 10 and 1.0 < np.linalg.norm(pos) / 149597870.7 < 5.0
    t = velkar.Time.tt([2458909.5, 2459945.5])
    with pytest.raises(ValueError, match="outside the small-body file"):
        eph.spk_body(sb, "ceres", t)
    p = eph.spk_body(sb, "ceres", t, errors="nan")
    assert np.isfinite(p.ra_hours[0]) and np.isnan(p.ra_hours[1]) and p.status[1] != 0
    with pytest.raises(ValueError, match="no body 'pallas'"):
        eph.spk_body(sb, "pallas", t)
    with pytest.raises(ValueError, match="not an SPK"):
        velkar.SmallBodies(os.path.join(ROOT, "README.md"))

"""Places.constellation: against Skyfield's own map of the IAU boundaries
over random places, and through the ephemeris for places whose
constellation is known."""

import numpy as np
import pytest

import velkar

skyfield_api = pytest.importorskip("skyfield.api")

J2000 = 2451545.0
ARCSEC = 1.0 / 3600.0


def test_agrees_with_skyfield_over_the_sky():
    # Skyfield reads a place on the true equator and equinox of B1875.0
    # (nutation of 1875 included), Roman's table is on the mean one; and it
    # precesses with the IAU 2006 model, the library with the IAU 1976 one.
    # They may part only within nutation's reach (under 20") of a boundary,
    # where a step of 20" moves Skyfield's own answer: about 1 place in 6000
    # (every one so explained in 200 000 random places).
    rng = np.random.default_rng(1875)
    n = 4000
    ra = rng.uniform(0.0, 24.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    mine = velkar.Places("astrometric", {"ra_hours": ra, "dec_degrees": dec,
                                         "jd_tt": np.full(n, J2000)}).constellation
    assert mine.shape == (n,) and mine.dtype.kind == "U"
    at = skyfield_api.load_constellation_map()

    def theirs(r, d):
        return at(skyfield_api.position_of_radec(r % 24.0, np.clip(d, -90.0, 90.0)))

    ref = theirs(ra, dec)
    differ = np.flatnonzero(mine != ref)
    for k in differ:
        step = 20.0 * ARCSEC
        dra = step / 15.0 / max(np.cos(np.radians(dec[k])), 1e-6)
        near = {theirs(ra[k] + a, dec[k] + b)
                for a, b in ((dra, 0), (-dra, 0), (0, step), (0, -step))}
        assert len(near | {ref[k]}) > 1, (ra[k], dec[k], mine[k], ref[k])
    assert len(differ) <= 2
    assert len(set(mine)) > 80  # nearly every constellation drawn


def test_through_the_ephemeris(eph):
    # The Sun in Taurus on 2020 June 1 and in Sagittarius at the December
    # solstice of 2026; Mars retrograde in Cancer on 2025 January 1.
    sun = eph.planet("sun", [2459001.5, 2461395.5])
    assert sun.constellation.tolist() == ["Tau", "Sgr"]
    assert eph.planet("mars", 2460676.5).constellation == "Cnc"
    site = velkar.Site(51.47781, -0.00147, 46.0)
    t = velkar.Time.tt(2460676.5)
    for place in ("apparent", "virtual", "astrometric", "topocentric", "local"):
        at_site = site if place in ("topocentric", "local") else None
        p = eph.planet("mars", t, place=place, site=at_site)
        assert p.constellation == "Cnc", place


def test_rows_without_a_place_and_places_without_coordinates():
    p = velkar.Places("apparent", {"ra_hours": np.array([6.752, np.nan]),
                                   "dec_degrees": np.array([-16.72, np.nan]),
                                   "jd_tt": 2460676.5})
    assert p.constellation.tolist() == ["CMa", ""]
    h = velkar.Places("horizon", {"altitude_degrees": np.array([10.0])})
    with pytest.raises(ValueError, match="no right ascension"):
        h.constellation

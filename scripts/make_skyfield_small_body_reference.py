#!/usr/bin/python3
"""Write geocentric places of bodies on two-body orbits computed by Skyfield
on the SPK excerpt of the bundled DE405 (tests/data/de405_excerpt.bsp) to
tests/data/skyfield_small_body_reference.txt, for the tests of the small
bodies' places under the IAU 2006/2000A models.

Each body is Skyfield's own two-body orbit (keplerlib, from perihelion, GM
= k^2 for the Gaussian constant k = 0.01720209895, on the SPICE ecliptic
ECLIPJ2000) added to the Sun of the ephemeris, as its comet and minor-planet
loaders build them; the Earth observes it (light time), then the
astrometric place (ICRS) and the apparent place (deflection by the Sun,
Jupiter and Saturn, aberration, the true equator and equinox of date).

Run from the source root:

  /usr/bin/python3 scripts/make_skyfield_small_body_reference.py
"""

from skyfield.api import load, load_file
from skyfield.constants import AU_KM, DAY_S
from skyfield.data.spice import inertial_frames
from skyfield.keplerlib import _KeplerOrbit

OUT = 'tests/data/skyfield_small_body_reference.txt'
GM_KM3_S2 = 0.01720209895 ** 2 * AU_KM ** 3 / DAY_S ** 2

# TT Julian dates inside the excerpt's last two records.
DATES = [2451570.3, 2451590.7, 2451620.25]
# name, q (AU), e, i, node, argument of perihelion (degrees), tp (TDB).
ORBITS = [
    ('ceres-like', 2.5577, 0.0758, 10.59, 80.30, 73.60, 2451400.5),
    ('sungrazer-like', 0.05, 0.9999, 144.0, 0.5, 80.0, 2451580.5),
    ('comet', 0.6, 0.99, 40.0, 300.0, 120.0, 2451600.5),
    ('close-hyperbola', 0.95, 1.5, 8.0, 120.0, 10.0, 2451585.5),
]


def main():
    ts = load.timescale(builtin=True)
    eph = load_file('tests/data/de405_excerpt.bsp')
    earth, sun = eph['earth'], eph['sun']
    lines = ['# Skyfield places of two-body orbits (geocentric) on',
             '# tests/data/de405_excerpt.bsp; made by',
             '# scripts/make_skyfield_small_body_reference.py.  Columns: name, q, e, i,',
             '# node, peri (degrees), tp (TDB), TT Julian date, astrometric ra (hours),',
             '# dec (degrees), apparent ra (hours), dec (degrees), distance (AU).']
    for name, q, e, i, node, peri, tp in ORBITS:
        orbit = _KeplerOrbit._from_periapsis(q * (1.0 + e), e, i, node, peri, ts.tdb_jd(tp),
                                             GM_KM3_S2, 10, None)
        orbit._rotation = inertial_frames['ECLIPJ2000'].T
        body = sun + orbit
        for jd in DATES:
            seen = earth.at(ts.tt_jd(jd)).observe(body)
            ra, dec, dist = seen.radec()
            ara, adec, _ = seen.apparent().radec(epoch='date')
            lines.append('%s %.17g %.17g %.17g %.17g %.17g %.17g %.10f %.15f %.15f %.15f %.15f %.15f'
                         % (name, q, e, i, node, peri, tp, jd, ra.hours, dec.degrees, ara.hours,
                            adec.degrees, dist.au))
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('wrote', OUT)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Write apparent places computed by Skyfield on the SPK excerpt of the bundled
DE405 (tests/data/de405_excerpt.bsp, written by scripts/make_spk_fixture.py)
to tests/data/skyfield_apparent_reference.txt, for the tests of the places
under the IAU 2006/2000A models.

Skyfield (Debian's python3-skyfield) places a body or a star as seen from
the geocentre: light time, deflection by the Sun, Jupiter and Saturn,
aberration, then its IAU 2006 precession and IAU 2000A nutation matrix with
the frame bias, giving right ascension and declination on the true equator
and equinox of date.  The dates lie in the excerpt's last two records (Mars
is split over two segments there and Skyfield reads the later one).

Run from the source root:

  /usr/bin/python3 scripts/make_skyfield_reference.py
"""

from skyfield.api import Star, load, load_file

OUT = 'tests/data/skyfield_apparent_reference.txt'

# TT Julian dates.
DATES = [2451570.3, 2451590.7, 2451620.25]
BODIES = [('Mercury', 1, 'mercury barycenter'), ('Venus', 2, 'venus barycenter'),
          ('Mars', 4, 'mars barycenter'), ('Jupiter', 5, 'jupiter barycenter'),
          ('Saturn', 6, 'saturn barycenter'), ('Sun', 10, 'sun'), ('Moon', 11, 'moon')]
# ICRS, J2000.0: ra, dec (degrees), proper motion (mas/yr, ra along the
# great circle), parallax (mas), radial velocity (km/s).
STARS = [('Sirius', 101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50),
         ('Polaris', 37.95456067, 89.26410897, 44.48, -11.85, 7.54, -16.42),
         ('Barnard', 269.45207511, 4.69339088, -798.58, 10328.12, 548.31, -110.51),
         ('Canopus', 95.98795782, -52.69566138, 19.93, 23.24, 10.55, 20.30)]


def main():
    ts = load.timescale(builtin=True)
    eph = load_file('tests/data/de405_excerpt.bsp')
    earth = eph['earth']
    lines = ['# Skyfield apparent places (geocentric, true equator and equinox of date)',
             '# on tests/data/de405_excerpt.bsp; made by scripts/make_skyfield_reference.py.',
             '# Columns: body number (0 for a star), name, TT Julian date, right ascension',
             '# (hours), declination (degrees).']
    for jd in DATES:
        t = ts.tt_jd(jd)
        e = earth.at(t)
        for name, number, key in BODIES:
            ra, dec, _ = e.observe(eph[key]).apparent().radec(epoch='date')
            lines.append('%d %s %.10f %.15f %.15f' % (number, name, jd, ra.hours, dec.degrees))
        for name, ra_deg, dec_deg, pmra, pmdec, plx, rv in STARS:
            s = Star(ra_hours=ra_deg / 15.0, dec_degrees=dec_deg, ra_mas_per_year=pmra,
                     dec_mas_per_year=pmdec, parallax_mas=plx, radial_km_per_s=rv)
            ra, dec, _ = e.observe(s).apparent().radec(epoch='date')
            lines.append('0 %s %.10f %.15f %.15f' % (name, jd, ra.hours, dec.degrees))
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('wrote', OUT)


if __name__ == '__main__':
    main()

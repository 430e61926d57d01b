#!/usr/bin/python3
"""Write the Moon's principal phases, the equinoxes and solstices and the
Moon's perigees and apogees from 2000 to 2050 as Skyfield finds them on
DE405, to tests/data/skyfield_events_reference.txt, for the tests of the
event search.

Skyfield (Debian's python3-skyfield) is used as an oracle only:
almanac.moon_phases and almanac.seasons (the apparent geocentric ecliptic
longitudes of date, with its IAU 2000A nutation), and for the apsides
searchlib.find_minima / find_maxima on the geometric geocentric distance
of the Moon.  The SPK file it reads is made from the bundled DE405 first:

  /usr/bin/python3 scripts/make_spk_fixture.py --out build/de405_2000_2050.bsp \\
      --first-jd 2451536.5 --count 575
  /usr/bin/python3 scripts/make_skyfield_events_reference.py build/de405_2000_2050.bsp
"""

import sys

from skyfield import almanac
from skyfield.api import load, load_file
from skyfield.searchlib import find_maxima, find_minima

OUT = 'tests/data/skyfield_events_reference.txt'
PHASES = ['new_moon', 'first_quarter', 'full_moon', 'last_quarter']
SEASONS = ['march_equinox', 'june_solstice', 'september_equinox', 'december_solstice']


def main():
    ts = load.timescale(builtin=True)
    eph = load_file(sys.argv[1])
    t0, t1 = ts.tt(2000, 1, 1), ts.tt(2050, 1, 1)
    rows = []
    t, y = almanac.find_discrete(t0, t1, almanac.moon_phases(eph))
    rows += [(ti.tt, PHASES[yi]) for ti, yi in zip(t, y)]
    t, y = almanac.find_discrete(t0, t1, almanac.seasons(eph))
    rows += [(ti.tt, SEASONS[yi]) for ti, yi in zip(t, y)]
    earth, moon = eph['earth'], eph['moon']

    def distance(t):
        return (moon - earth).at(t).distance().km
    distance.step_days = 1.0
    for finder, name in ((find_minima, 'perigee'), (find_maxima, 'apogee')):
        t, _ = finder(t0, t1, distance, epsilon=1e-7, num=12)
        # The finder reports one extremum several times, a few 1e-7 day
        # apart, and now and then a point on a slope: keep the first of
        # each, and only points that are extrema half a day either side.
        sign = 1.0 if finder is find_minima else -1.0
        last = -1e9
        for jd in sorted(t.tt):
            d = [sign * distance(ts.tt_jd(jd + h)) for h in (-0.5, 0.0, 0.5)]
            if jd - last > 1.0 and d[1] < d[0] and d[1] < d[2]:
                rows.append((jd, name))
                last = jd
    rows.sort()
    with open(OUT, 'w') as f:
        f.write('# Skyfield 1.45 on DE405 (an SPK made from data/de405.bin): the Moon\'s\n'
                '# phases, the seasons (almanac.moon_phases, almanac.seasons) and the Moon\'s\n'
                '# perigees and apogees (extrema of the geometric geocentric distance),\n'
                '# 2000-2050 TT; made by scripts/make_skyfield_events_reference.py.\n'
                '# Columns: event, TT Julian date.\n')
        for jd, name in rows:
            f.write(f'{name} {jd:.8f}\n')


if __name__ == '__main__':
    main()

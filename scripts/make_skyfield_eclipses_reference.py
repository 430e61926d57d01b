#!/usr/bin/python3
"""Write the lunar eclipses of 2000-2050 as Skyfield finds them on DE405
to tests/data/skyfield_lunar_eclipses.txt, for the tests of the eclipse
search.

Skyfield (Debian's python3-skyfield) is an oracle only:
eclipselib.lunar_eclipses, with its own enlargement of the Earth's shadow
(the Explanatory Supplement's), on an SPK made from the bundled DE405:

  /usr/bin/python3 scripts/make_spk_fixture.py --out build/de405_2000_2050.bsp \\
      --first-jd 2451536.5 --count 575
  /usr/bin/python3 scripts/make_skyfield_eclipses_reference.py build/de405_2000_2050.bsp
"""

import sys

from skyfield import eclipselib
from skyfield.api import load, load_file

OUT = 'tests/data/skyfield_lunar_eclipses.txt'
KINDS = {0: 'penumbral', 1: 'partial', 2: 'total'}


def main():
    ts = load.timescale(builtin=True)
    eph = load_file(sys.argv[1])
    t, y, details = eclipselib.lunar_eclipses(ts.tt(2000, 1, 1), ts.tt(2050, 1, 1), eph)
    with open(OUT, 'w') as f:
        f.write('# Skyfield 1.45 on DE405 (an SPK made from data/de405.bin): lunar eclipses\n'
                '# 2000-2050 (eclipselib.lunar_eclipses); made by\n'
                '# scripts/make_skyfield_eclipses_reference.py.\n'
                '# TT Julian date of greatest eclipse, kind, umbral and penumbral magnitude\n')
        # The magnitudes from the radii Skyfield gives: the part of the
        # Moon's diameter inside each shadow.
        moon = details['moon_radius_radians']
        near = details['closest_approach_radians']
        umbral = (details['umbra_radius_radians'] + moon - near) / (2 * moon)
        penumbral = (details['penumbra_radius_radians'] + moon - near) / (2 * moon)
        for i, (ti, yi) in enumerate(zip(t, y)):
            f.write(f'{ti.tt:.8f} {KINDS[int(yi)]} {umbral[i]:.5f} {penumbral[i]:.5f}\n')


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Write heliocentric two-body states computed by Skyfield's keplerlib to
tests/data/two_body_skyfield_reference.txt, for the tests of
velkar_orbit_state.

Each orbit's state at perihelion comes from keplerlib.ele_to_vec (true
anomaly 0, semi-latus rectum q (1 + e)) and is carried to each date by
keplerlib.propagate, its universal-variable solver (bracketing and
bisection on Stumpff's functions), with GM = k^2 for the Gaussian constant
k = 0.01720209895.  The states are then turned from the ecliptic of
J2000.0 to the equator by the obliquity 84381.448 arcseconds.

Run from the source root:

  /usr/bin/python3 scripts/make_two_body_reference.py
"""

from math import cos, radians, sin

import numpy as np
from skyfield import keplerlib

OUT = 'tests/data/two_body_skyfield_reference.txt'
GM = 0.01720209895 ** 2
TP = 2460000.5
EPS = radians(84381.448 / 3600.0)

# name, q (AU), e, i, node, argument of perihelion (degrees); then days
# from perihelion.
ORBITS = [
    ('ceres-like', 2.5577, 0.0758, 10.59, 80.30, 73.60, [-3.0e4, -400.0, 10.0, 1000.0, 36525.0]),
    ('comet-e0.995', 0.5, 0.995, 62.0, 110.0, 200.0, [-36500.0, 1.0, 100.0, 3650.0, 36500.0]),
    ('parabola', 1.2, 1.0, 130.0, 300.0, 15.0, [-3650.0, 1.0, 100.0, 36500.0]),
    ('hyperbola-e1.2', 1.5, 1.2, 20.0, 45.0, 90.0, [-1000.0, 10.0, 1000.0, 36500.0]),
    ('interstellar-like', 0.25534, 1.20113, 122.74, 24.60, 241.81, [-100.0, 1.0, 3650.0, 36525.0]),
    ('near-parabola-below', 0.8, 1.0 - 1e-8, 5.0, 10.0, 20.0, [-36500.0, 1.0, 100.0, 36500.0]),
    ('near-parabola-above', 0.8, 1.0 + 1e-8, 5.0, 10.0, 20.0, [-36500.0, 1.0, 100.0, 36500.0]),
]


def to_equator(v):
    return np.array([v[0], cos(EPS) * v[1] - sin(EPS) * v[2], sin(EPS) * v[1] + cos(EPS) * v[2]])


def main():
    lines = ['# Heliocentric two-body states (AU, AU/day, ICRF equator) by Skyfield 1.45',
             '# keplerlib.propagate, GM = 0.01720209895^2; made by',
             '# scripts/make_two_body_reference.py.  Columns: name, q, e, i, node,',
             '# peri (degrees), tp, TDB date, x, y, z, vx, vy, vz.']
    for name, q, e, i, node, peri, times in ORBITS:
        pos, vel = keplerlib.ele_to_vec(q * (1.0 + e), e, radians(i), radians(node),
                                        radians(peri), 0.0, GM)
        for dt in times:
            p, v = keplerlib.propagate(np.asarray(pos), np.asarray(vel), TP, TP + dt, GM)
            p = to_equator(np.ravel(p))
            v = to_equator(np.ravel(v))
            lines.append('%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %s %s' % (
                name, q, e, i, node, peri, TP, TP + dt,
                ' '.join('%.17g' % x for x in p), ' '.join('%.17g' % x for x in v)))
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('wrote', OUT)


if __name__ == '__main__':
    main()

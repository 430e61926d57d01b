"""Runs the Mars example and compares what it prints with Skyfield's places.

The expected values were computed with Skyfield 1.45 (Debian's
python3-skyfield) on an SPK copy of the same DE405 records
(scripts/make_spk_fixture.py --out ... --first-jd 2461392.5 --count 2),
at the example's date and site with TT - UT1 = 68.75 s and no polar motion:

  ts = load.timescale(builtin=True, delta_t=68.75)
  t = ts.tt_jd(2461395.5, (4.0 * 3600.0 + 69.184) / 86400.0)
  obs = eph['earth'] + wgs84.latlon(51.4769, -0.0005, elevation_m=46.0)
  apparent:    eph['earth'].at(t).observe(mars).apparent().radec(epoch='date')
  topocentric: obs.at(t).observe(mars).apparent().radec(epoch='date')
  horizon:     the same .altaz(), and .altaz(temperature_C=5.0,
               pressure_mbar=1010.0) for the observed altitude
  distances:   (mars - earth).at(t) and (mars - obs).at(t), geometric

with mars = eph['mars barycenter'].  Skyfield uses the IAU 2006/2000A
models, as the example asks of the library.  Measured differences are
below 0.3 milliarcseconds in every angle (Skyfield also deflects the light
by Jupiter and Saturn, and its refraction formula differs slightly); the
tolerance is 5 milliarcseconds, far below any error in the route (a wrong
date scale, TT - UT1 or site is arcseconds to degrees).
"""

import math
import re
import subprocess
import sys

MAS = 1.0 / 3.6e6  # degrees
TOL_MAS = 5.0
TOL_AU = 1e-9

# name: (ra h or altitude deg, dec deg or azimuth deg, distance AU or None)
EXPECTED = {
    'apparent': (10.719328340, 11.25922132, 1.002834350),
    'topocentric': (10.719351836, 11.25765024, 1.002802255),
    'horizon': (48.78740624, 163.43448741, None),
    'observed': (48.80217622, 163.43448741, None),
}


def parse(text):
    got = {}
    for line in text.splitlines():
        m = re.match(r'(\w+):\s+(.*)', line)
        if m and m.group(1) in EXPECTED:
            nums = [float(x) for x in re.findall(r'[-+]?\d+\.\d+', m.group(2))]
            got[m.group(1)] = nums
    return got


def errors(name, got, want):
    """Differences beyond tolerance, as messages."""
    out = []
    if not all(math.isfinite(x) for x in got):
        return ['%s: not finite: %s' % (name, got)]
    if name in ('apparent', 'topocentric'):
        # ra in hours: 15 degrees an hour, shrunk by cos(dec) on the sky.
        d1 = (got[0] - want[0]) * 15.0 * math.cos(math.radians(want[1]))
        d2 = got[1] - want[1]
        if abs(got[2] - want[2]) > TOL_AU:
            out.append('%s: distance %.9f AU, want %.9f' % (name, got[2], want[2]))
    else:
        d1 = got[0] - want[0]  # altitude
        d2 = (got[1] - want[1]) * math.cos(math.radians(want[0]))  # azimuth
    for label, d in (('first angle', d1), ('second angle', d2)):
        if abs(d) > TOL_MAS * MAS:
            out.append('%s: %s off by %.2f mas (got %s, want %s)' %
                       (name, label, d / MAS, got, want))
    return out


def main():
    run = subprocess.run([sys.argv[1]], capture_output=True, text=True)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print('the example exited with status %d' % run.returncode)
        return 1
    got = parse(run.stdout)
    problems = []
    for name, want in EXPECTED.items():
        n = 3 if want[2] is not None else 2
        if name not in got or len(got[name]) != n:
            problems.append('%s: line missing or malformed' % name)
        else:
            problems += errors(name, got[name], want)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Write a small-body SPK test fixture from two-body orbits of our own.

The fixture (tests/data/small_body.bsp, about 45 KB) holds three bodies on
Keplerian orbits about the Sun (centre 10), in frame J2000, over 2020:

  * 2000001 "2000001 Ceres (two-body)": a type 13 segment (Hermite
    interpolation, unequal time steps) of 60 exact two-body states at
    epochs whose spacing grows from 4 to about 8 days, window size 8;
  * 1000012 "1000012 Test comet (two-body)": a type 21 segment (extended
    modified difference arrays) of genuine difference lines, MAXDIM 18.
    Each record ends at its epoch TL; its reference state is the two-body
    state there, its step-size function G(j) = TL - t_j the times back to
    the 13 step points t_1 > t_2 > ... (every 2 days) before it, and its
    differences DT(j) the modified divided differences of the two-body
    acceleration over TL, t_1, ..., t_13: the Newton series of the
    acceleration in the basis B_1 = 1, B_{j+1} = B_j (d + G(j-1)) / G(j)
    (d = t - TL, G(0) = 0), whose coefficient j + 1 is the divided
    difference of order j times G(1) ... G(j).  KQ = 14 for each component
    and KQMAX1 = 15; the records end every 8 days, the comet passing
    perihelion (q = 1.2 AU, e = 0.6) in the span;
  * 1000013 "1000013 Type 1 comet": the same orbit as type 1 segment
    (MAXDIM fixed at 15, no MAXDIM in the trailer), KQ = 12, 20 records.

The states come from a closed-form Kepler solve (Newton's method on
Kepler's equation) with GM of the Sun 1.32712440018e11 km^3/s^2; the
orbits' elements are on the ecliptic of J2000 (obliquity 84381.448
arcseconds), turned to the equator.  The tests evaluate the file at the
stored epochs and between them against the same closed form (the
function two_body below, mirrored in the test).

The DAF structure is written here: a file record, one summary record, its
name record, then the segments' words, little-endian.

Run from the source root with Debian's python3 and python3-numpy:

  /usr/bin/python3 scripts/make_small_body_spk.py
"""

import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from safe_write import write_file  # noqa: E402

OUT = "tests/data/small_body.bsp"
GM_SUN = 1.32712440018e11      # km^3/s^2
AU = 149597870.7               # km
DAY = 86400.0
J2000 = 2451545.0
OBLIQUITY = math.radians(84381.448 / 3600.0)
T0 = (2458849.5 - J2000) * DAY  # 2020-01-01 TDB, s past J2000

# (a km, e, i, node, peri degrees, mean anomaly at T0 degrees)
CERES = (2.7675 * AU, 0.0785, 10.59, 80.31, 73.60, 160.0)
COMET = (3.0 * AU, 0.6, 12.0, 110.0, 40.0, 330.0)


def two_body(el, t):
    """Position (km) and velocity (km/s) at t seconds past J2000."""
    a, e, i, node, peri, m0 = el
    n = math.sqrt(GM_SUN / a ** 3)
    m = math.radians(m0) + n * (t - T0)
    E = m
    for _ in range(50):
        dE = (E - e * math.sin(E) - m) / (1 - e * math.cos(E))
        E -= dE
        if abs(dE) < 1e-15:
            break
    cE, sE = math.cos(E), math.sin(E)
    b = a * math.sqrt(1 - e * e)
    x, y = a * (cE - e), b * sE
    edot = n / (1 - e * cE)
    vx, vy = -a * sE * edot, b * cE * edot
    i, node, peri = map(math.radians, (i, node, peri))
    cO, sO, cw, sw, ci, si = (math.cos(node), math.sin(node), math.cos(peri),
                              math.sin(peri), math.cos(i), math.sin(i))
    # Orbit plane to ecliptic, then ecliptic to equator.
    P = np.array([cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si])
    Q = np.array([-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si])
    ce, se = math.cos(OBLIQUITY), math.sin(OBLIQUITY)
    R = np.array([[1, 0, 0], [0, ce, -se], [0, se, ce]])
    return R @ (x * P + y * Q), R @ (vx * P + vy * Q)


def acceleration(el, t):
    r, _ = two_body(el, t)
    return -GM_SUN * r / np.linalg.norm(r) ** 3


def type13(el):
    epochs, t = [], T0
    for k in range(60):
        epochs.append(t)
        t += (4.0 + 4.0 * k / 59.0) * DAY
    states = [np.concatenate(two_body(el, tk)) for tk in epochs]
    window = 8
    words = [w for s in states for w in s] + epochs
    # The directory: every 100th epoch, (N - 1) / 100 of them.
    words += [epochs[k] for k in range(99, len(epochs) - 1, 100)]
    words += [window - 1, len(epochs)]
    return epochs[0], epochs[-1], words


def difference_line(el, tl, maxdim, order, step):
    """One type 21 record of maxdim: TL, G, reference state, DT, KQMAX1, KQ."""
    g = [step * (j + 1) for j in range(maxdim)]
    nodes = [tl] + [tl - g[j] for j in range(order - 1)]
    f = [acceleration(el, tn) for tn in nodes]
    # Newton divided differences over the nodes (in d = t - TL), then the
    # normalisation by G(1) ... G(j).
    d = [tn - tl for tn in nodes]
    table = [v.copy() for v in f]
    coef = [table[0].copy()]
    for k in range(1, order):
        for j in range(order - 1, k - 1, -1):
            table[j] = (table[j] - table[j - 1]) / (d[j] - d[j - k])
        coef.append(table[k].copy())
    dt = np.zeros((3, maxdim))
    scale = 1.0
    for j in range(order):
        if j > 0:
            scale *= g[j - 1]
        dt[:, j] = coef[j] * scale
    r, v = two_body(el, tl)
    ref = [r[0], v[0], r[1], v[1], r[2], v[2]]
    return [tl] + g + ref + list(dt.reshape(-1)) + [order + 1] + [order] * 3


def difference_lines(el, maxdim, order, count, trailer):
    """Type 21 (trailer MAXDIM, N) or type 1 (MAXDIM 15, trailer N)."""
    step, span = 2.0 * DAY, 8.0 * DAY
    tls = [T0 + span * (k + 1) for k in range(count)]
    words = []
    for tl in tls:
        words += difference_line(el, tl, maxdim, order, step)
    words += tls
    # The directory: every 100th final epoch, N / 100 of them.
    words += [tls[k] for k in range(99, len(tls), 100)]
    words += trailer + [len(tls)]
    return T0, tls[-1], words


def daf(title, segments):
    """A DAF/SPK: (name, target, centre, frame, type, start, end, words)."""
    rec1 = bytearray(1024)
    rec1[0:8] = b"DAF/SPK "
    struct.pack_into("<ii", rec1, 8, 2, 6)
    rec1[16:76] = title.encode("ascii").ljust(60)
    data = bytearray()
    summaries = bytearray()
    names = bytearray(b" " * 1024)
    addr = 3 * 128 + 1
    for k, (name, target, centre, frame, typ, t0, t1, words) in enumerate(segments):
        begin, end = addr, addr + len(words) - 1
        summaries += struct.pack("<2d6i", t0, t1, target, centre, frame, typ, begin, end)
        names[40 * k:40 * k + 40] = name.encode("ascii").ljust(40)
        data += struct.pack("<%dd" % len(words), *words)
        addr = end + 1
    struct.pack_into("<iii", rec1, 76, 2, 2, addr)
    rec1[88:96] = b"LTL-IEEE"
    ftp = b"FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP"
    rec1[699:699 + len(ftp)] = ftp
    rec2 = bytearray(1024)
    struct.pack_into("<3d", rec2, 0, 0.0, 0.0, len(segments))
    rec2[24:24 + len(summaries)] = summaries
    out = rec1 + rec2 + names + data
    out += bytes(-len(out) % 1024)
    return bytes(out)


def main():
    c0, c1, cw = type13(CERES)
    k0, k1, kw = difference_lines(COMET, 18, 14, 40, [18])
    j0, j1, jw = difference_lines(COMET, 15, 12, 20, [])
    segments = [("2000001 Ceres (two-body)", 2000001, 10, 1, 13, c0, c1, cw),
                ("1000012 Test comet (two-body)", 1000012, 10, 1, 21, k0, k1, kw),
                ("1000013 Type 1 comet", 1000013, 10, 1, 1, j0, j1, jw)]
    write_file(OUT, daf("velkar small-body fixture (two-body orbits)", segments))


if __name__ == "__main__":
    main()

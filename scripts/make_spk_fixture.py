#!/usr/bin/python3
"""Write an SPK test fixture from the bundled DE405 and jplephem's evaluation of it.

The fixture (tests/data/de405_excerpt.bsp) holds four 32-day records of
data/de405.bin around J2000.0 as SPK type 2 segments, built the way JPL
builds its planetary SPK files from a DE ephemeris:

  * targets 1 to 9 (planetary barycentres), 10 (Sun) and 3 (Earth-Moon
    barycentre) relative to 0 (solar-system barycentre), one segment record
    per DE sub-interval, the coefficients copied;
  * 301 (Moon) and 399 (Earth) relative to 3, derived from the geocentric
    Moon M of the DE file: Moon = M * EMRAT / (1 + EMRAT), Earth =
    -M / (1 + EMRAT), coefficient by coefficient;
  * Mars (4) split over two segments (records 0-1 and 2-3), as bodies are
    split in files such as de441.bsp.

The DAF structure is written by python3-jplephem's DAF writer (add_array)
onto a minimal file record.  jplephem then evaluates the fixture itself,
and the positions and velocities (km, km/day) at a set of dates are
written to tests/data/de405_excerpt_spk_reference.txt, so that the tests
compare the loader with an independent reader without needing jplephem.

Run from the source root with Debian's python3, python3-numpy and
python3-jplephem:

  /usr/bin/python3 scripts/make_spk_fixture.py

With --out the same construction writes an SPK file of any run of DE405
records instead (Mars in one segment, no reference table), for programs
that read only SPK files, such as the peers of the Python benchmark:

  /usr/bin/python3 scripts/make_spk_fixture.py --out build/de405.bsp \
      --first-jd 2451536.5 --count 345
"""

import argparse
import os
import struct
import sys

import numpy as np
from jplephem.daf import DAF
from jplephem.spk import SPK

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from safe_write import TempOutput, write_file  # noqa: E402

SRC = "data/de405.bin"
OUT = "tests/data/de405_excerpt.bsp"
REF = "tests/data/de405_excerpt_spk_reference.txt"
FIRST_JD = 2451536.5 - 32.0   # first record kept
COUNT = 4
J2000 = 2451545.0
DAY = 86400.0


def read_de(path):
    b = open(path, "rb").read()
    start, end, step = struct.unpack_from("<3d", b, 2652)
    emrat, = struct.unpack_from("<d", b, 2688)
    ipt = [struct.unpack_from("<3i", b, 2696 + 12 * g) for g in range(12)]
    ipt.append(struct.unpack_from("<3i", b, 2844))
    comps = [3] * 11 + [2, 3]
    ncoeff = max(p[0] - 1 + p[1] * p[2] * c for p, c in zip(ipt, comps) if p[1])
    recl = 8 * ncoeff
    nrec = int(round((end - start) / step))
    data = np.frombuffer(b, dtype="<f8", offset=2 * recl,
                         count=nrec * ncoeff).reshape(nrec, ncoeff)
    return start, step, emrat, ipt, data


def blocks(rec, group):
    """Per sub-interval: (x, y, z) coefficient arrays of one DE group."""
    first, n, s = group
    out = []
    for L in range(s):
        base = first - 1 + L * 3 * n
        out.append([rec[base + c * n: base + (c + 1) * n] for c in range(3)])
    return out


def segment_array(records, rec_start_jd, step, group, scale=1.0):
    """Type 2 array: records of MID, RADIUS, x, y, z coefficients, then
    INIT, INTLEN, RSIZE, N."""
    first, n, s = group
    intlen = step / s * DAY
    words = []
    for i, rec in enumerate(records):
        for L, comp in enumerate(blocks(rec, group)):
            t0 = (rec_start_jd + i * step - J2000) * DAY + L * intlen
            words.append(t0 + intlen / 2)
            words.append(intlen / 2)
            for c in comp:
                words.extend(np.asarray(c) * scale)
    init = (rec_start_jd - J2000) * DAY
    words.extend([init, intlen, 2 + 3 * n, len(records) * s])
    return np.array(words)


def new_daf(path):
    """A DAF file with no arrays: file record, one empty summary record and
    its name record."""
    rec1 = bytearray(1024)
    rec1[0:8] = b"DAF/SPK "
    struct.pack_into("<ii", rec1, 8, 2, 6)
    rec1[16:76] = b"velkar test fixture from DE405".ljust(60)
    struct.pack_into("<iii", rec1, 76, 2, 2, 3 * 128 + 1)
    rec1[88:96] = b"LTL-IEEE"
    ftp = b"FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP"
    rec1[699:699 + len(ftp)] = ftp
    rec2 = bytearray(1024)            # NEXT 0, PREV 0, NSUM 0
    rec3 = bytearray(b" " * 1024)     # segment names
    with open(path, "wb") as f:
        f.write(rec1 + rec2 + rec3)


def main():
    global OUT, FIRST_JD, COUNT
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", help="write this SPK file (no reference table)")
    ap.add_argument("--first-jd", type=float, help="TDB date starting the first record")
    ap.add_argument("--count", type=int, help="number of 32-day records")
    args = ap.parse_args()
    fixture = args.out is None
    if not fixture:
        OUT = args.out
        FIRST_JD = args.first_jd if args.first_jd is not None else FIRST_JD
        COUNT = args.count if args.count is not None else COUNT
    start, step, emrat, ipt, data = read_de(SRC)
    k0 = int(round((FIRST_JD - start) / step))
    recs = data[k0:k0 + COUNT]
    if len(recs) != COUNT or recs[0][0] != FIRST_JD:
        raise SystemExit("records from JD %.1f: expected a record start of %s covering %d "
                         "records" % (FIRST_JD, SRC, COUNT))

    # The SPK is built in a temporary file beside OUT and renamed into place
    # once complete; the reference text likewise.
    with TempOutput(OUT, inputs=[SRC]) as spk_out:
        build_spk(spk_out.path, recs, step, ipt, emrat, split_mars=fixture)
        spk_out.commit()
    if fixture:
        write_reference(step)


def build_spk(path, recs, step, ipt, emrat, split_mars):
    new_daf(path)
    with open(path, "r+b") as f:
        daf = DAF(f)
        def add(name, target, centre, first_rec, nrecs, group, scale=1.0):
            a0 = (FIRST_JD + first_rec * step - J2000) * DAY
            arr = segment_array(recs[first_rec:first_rec + nrecs],
                                FIRST_JD + first_rec * step, step, group, scale)
            daf.add_array(name.encode("ascii"),
                          (a0, a0 + nrecs * step * DAY, target, centre, 1, 2), arr)
        for g, target in [(0, 1), (1, 2), (2, 3)]:
            add("DE-405 body %d" % target, target, 0, 0, COUNT, ipt[g])
        if split_mars:
            add("DE-405 Mars first half", 4, 0, 0, 2, ipt[3])
            add("DE-405 Mars second half", 4, 0, 2, 2, ipt[3])
        else:
            add("DE-405 body 4", 4, 0, 0, COUNT, ipt[3])
        for g, target in [(4, 5), (5, 6), (6, 7), (7, 8), (8, 9), (10, 10)]:
            add("DE-405 body %d" % target, target, 0, 0, COUNT, ipt[g])
        add("DE-405 Moon", 301, 3, 0, COUNT, ipt[9], emrat / (1.0 + emrat))
        add("DE-405 Earth", 399, 3, 0, COUNT, ipt[9], -1.0 / (1.0 + emrat))


def write_reference(step):
    # jplephem's own evaluation of the fixture.
    kernel = SPK.open(OUT)
    def seg(centre, target, jd):
        for s in kernel.segments:
            if (s.center, s.target) == (centre, target) and \
               s.start_jd <= jd <= s.end_jd:
                p, v = s.compute_and_differentiate(jd)
                return np.asarray(p), np.asarray(v)
        raise KeyError((centre, target, jd))
    rows = []
    jds = [FIRST_JD + 0.5 + i * (COUNT * step - 1.0) / 15 for i in range(16)]
    jds += [FIRST_JD + 64.0]          # the date where Mars changes segment
    for jd in jds:
        for code, target in [(1, 1), (2, 2), (4, 4), (5, 5), (6, 6), (7, 7),
                             (8, 8), (9, 9), (11, 10), (13, 3)]:
            p, v = seg(0, target, jd)
            rows.append((jd, code, 12, p, v))
        pm, vm = seg(3, 301, jd)
        pe, ve = seg(3, 399, jd)
        rows.append((jd, 10, 3, pm - pe, vm - ve))             # geocentric Moon
        pb, vb = seg(0, 3, jd)
        rows.append((jd, 3, 12, pb + pe, vb + ve))             # barycentric Earth
    kernel.close()
    text = ("# jplephem evaluation of tests/data/de405_excerpt.bsp, made by\n"
            "# scripts/make_spk_fixture.py.  Columns: TDB Julian date, target\n"
            "# and centre (jplint codes), position (km), velocity (km/day).\n")
    for jd, t, c, p, v in rows:
        text += "%.10f %d %d %s %s\n" % (jd, t, c,
                                          " ".join("%.17g" % x for x in p),
                                          " ".join("%.17g" % x for x in v))
    write_file(REF, text, inputs=[SRC, OUT])


if __name__ == "__main__":
    main()

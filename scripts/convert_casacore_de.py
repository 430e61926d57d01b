#!/usr/bin/python3
"""Convert a JPL DE ephemeris held as a casacore table into JPL's own forms.

Debian ships JPL's DE200 and DE405 as casacore tables
(casacore-data-jpl-de200, casacore-data-jpl-de405, under
/usr/share/casacore/data/ephemerides/DE200 and DE405).  Such a table has

  * one row per 32-day coefficient record: column MJD, the modified Julian
    date (TDB) at which the record begins, and column x, the record's
    coefficients without its two leading dates, padded at the end with two
    zeros so that x has the record's full length NCOEFF;
  * column keyword Description of x: the 13 pointer triples, stored as three
    rows of 13 (first positions, coefficients per component, sub-intervals)
    with positions counted from 1 in the JPL record (dates included);
  * table keywords: bookkeeping entries (VS_*, TAB_VERSION, MJD0, dMJD) and
    then, from DENUM on, the DE header constants in JPL's order.

This script writes the standard JPL DE binary file (record 1: title,
constant names, span, NCON, AU, EMRAT, pointer triples, DE number; record 2:
constant values; then one data record of NCOEFF doubles per interval, each
beginning with its start and end Julian dates), or the ASCII form (header
file with groups 1010 to 1070 and a data file of numbered blocks with
Fortran D exponents).

Run with Debian's python3 and python3-casacore, e.g.

  /usr/bin/python3 scripts/convert_casacore_de.py \
      /usr/share/casacore/data/ephemerides/DE405 data/de405.bin

  /usr/bin/python3 scripts/convert_casacore_de.py --first-jd 2451472.5 \
      --count 4 /usr/share/casacore/data/ephemerides/DE200 \
      tests/data/de200_excerpt.bin

The build never runs it: the converted files are committed.
"""

import argparse
import os
import struct
import sys

import numpy as np
import casacore.tables as tables

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from safe_write import check_output, write_file  # noqa: E402

MJD_TO_JD = 2400000.5
GROUP_COMPONENTS = [3] * 11 + [2, 3]


def calendar(jd):
    """Gregorian calendar date of a Julian date at midnight, 'YYYY MON DD'."""
    z = int(jd + 0.5)
    a = z
    if z >= 2299161:
        alpha = int((z - 1867216.25) / 36524.25)
        a = z + 1 + alpha - alpha // 4
    b = a + 1524
    c = int((b - 122.1) / 365.25)
    d = int(365.25 * c)
    e = int((b - d) / 30.6001)
    day = b - d - int(30.6001 * e)
    month = e - 1 if e < 14 else e - 13
    year = c - 4716 if month > 2 else c - 4715
    months = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
    return "%4d %s %02d" % (year, months[month - 1], day)


def read_table(path):
    t = tables.table(path, ack=False)
    kw = t.getkeywords()
    names = list(kw.keys())
    if "DENUM" not in names:
        sys.exit("%s: no DENUM keyword: not a DE ephemeris table" % path)
    names = names[names.index("DENUM"):]
    values = [float(kw[n]) for n in names]
    desc = np.asarray(t.getcolkeywords("x")["Description"], dtype=np.int64)
    ipt = desc.reshape(3, 13).T.copy()          # 13 rows of (first, N, S)
    mjd = np.asarray(t.getcol("MJD"), dtype=np.float64)
    x = np.asarray(t.getcol("x"), dtype=np.float64)
    t.close()
    ncoeff = 0
    for g in range(13):
        first, n, s = ipt[g]
        if n > 0:
            ncoeff = max(ncoeff, first - 1 + n * s * GROUP_COMPONENTS[g])
    if x.shape[1] != ncoeff:
        sys.exit("%s: rows hold %d values, the pointers ask for %d"
                 % (path, x.shape[1], ncoeff))
    # The two values at the end of x stand in for the two dates removed at
    # the front: they must be zero padding.
    if np.any(x[:, ncoeff - 2:] != 0.0):
        sys.exit("%s: the last two values of a row are not padding" % path)
    step = float(kw["dMJD"])
    if np.any(np.diff(mjd) != step):
        sys.exit("%s: the records are not contiguous" % path)
    return dict(names=names, values=values, ipt=ipt, mjd=mjd, x=x,
                ncoeff=ncoeff, step=step,
                denum=int(kw["DENUM"]), au=float(kw["AU"]),
                emrat=float(kw["EMRAT"]))


def select(de, first_jd, count):
    mjd = de["mjd"]
    k0 = 0
    if first_jd is not None:
        hits = np.nonzero(mjd + MJD_TO_JD == first_jd)[0]
        if len(hits) == 0:
            sys.exit("no record begins at JD %.1f" % first_jd)
        k0 = int(hits[0])
    k1 = len(mjd) if count is None else k0 + count
    if k1 > len(mjd):
        sys.exit("the table ends before %d records" % count)
    return k0, k1


def records(de, k0, k1):
    """The data records as an array (count, NCOEFF), dates in front."""
    n = de["ncoeff"]
    out = np.empty((k1 - k0, n))
    out[:, 0] = de["mjd"][k0:k1] + MJD_TO_JD
    out[:, 1] = out[:, 0] + de["step"]
    out[:, 2:] = de["x"][k0:k1, :n - 2]
    return out


def title_lines(de, start, end):
    return ["JPL Planetary Ephemeris DE%d/LE%d" % (de["denum"], de["denum"]),
            "Start Epoch: JED=%11.1f %s 00:00:00" % (start, calendar(start)),
            "Final Epoch: JED=%11.1f %s 00:00:00" % (end, calendar(end))]


def write_binary(de, k0, k1, out, big_endian):
    e = ">" if big_endian else "<"
    n = de["ncoeff"]
    recl = 8 * n
    ncon = len(de["names"])
    if ncon > 400:
        sys.exit("more than 400 constants: not needed for DE200 or DE405")
    data = records(de, k0, k1)
    start, end = data[0, 0], data[-1, 1]
    r1 = bytearray(recl)
    title = "".join(line.ljust(84)[:84] for line in title_lines(de, start, end))
    r1[0:252] = title.encode("ascii")
    names = "".join(nm.ljust(6)[:6] for nm in de["names"]).ljust(2400)
    r1[252:2652] = names.encode("ascii")
    struct.pack_into(e + "3d", r1, 2652, start, end, de["step"])
    struct.pack_into(e + "i", r1, 2676, ncon)
    struct.pack_into(e + "2d", r1, 2680, de["au"], de["emrat"])
    for g in range(12):
        struct.pack_into(e + "3i", r1, 2696 + 12 * g, *de["ipt"][g])
    struct.pack_into(e + "i", r1, 2840, de["denum"])
    struct.pack_into(e + "3i", r1, 2844, *de["ipt"][12])
    # Groups 14 and 15 (mantle velocity, TT-TDB) are absent: zeros.
    r2 = bytearray(recl)
    struct.pack_into(e + "%dd" % ncon, r2, 0, *de["values"])
    write_file(out, bytes(r1) + bytes(r2) + data.astype(e + "f8").tobytes(),
               inputs=de["inputs"])


def fortran_d(v):
    """A double in the D-exponent form of JPL's ASCII files."""
    s = "%.16E" % v
    mant, exp = s.split("E")
    sign = "-" if mant.startswith("-") else " "
    digits = mant.lstrip("-").replace(".", "")
    # 0.dddd form: shift the decimal point one place left.  All 17
    # significant digits are kept, so that the value reads back exactly.
    e10 = int(exp) + 1 if v != 0.0 else 0
    return "%s0.%sD%+03d" % (sign, digits, e10)


def write_ascii(de, k0, k1, header_out, data_out):
    n = de["ncoeff"]
    data = records(de, k0, k1)
    start, end = data[0, 0], data[-1, 1]
    ncon = len(de["names"])
    h = []
    h.append("KSIZE= %5d    NCOEFF= %5d" % (2 * n, n))
    h.append("")
    h.append("GROUP   1010")
    h.append("")
    h.extend(title_lines(de, start, end))
    h.append("")
    h.append("GROUP   1030")
    h.append("")
    h.append("%12.2f%12.2f%12.0f." % (start, end, de["step"]))
    h.append("")
    h.append("GROUP   1040")
    h.append("")
    h.append("%6d" % ncon)
    for i in range(0, ncon, 10):
        h.append("".join("  " + nm.ljust(6) for nm in de["names"][i:i + 10]))
    h.append("")
    h.append("GROUP   1041")
    h.append("")
    h.append("%6d" % ncon)
    for i in range(0, ncon, 3):
        h.append("".join("  " + fortran_d(v) for v in de["values"][i:i + 3]))
    h.append("")
    h.append("GROUP   1050")
    h.append("")
    for row in range(3):
        h.append("".join("%6d" % de["ipt"][g][row] for g in range(13)))
    h.append("")
    h.append("GROUP   1070")
    h.append("")
    h.append("")
    if os.path.abspath(header_out) == os.path.abspath(data_out):
        sys.exit("%s: the header and the data file must differ" % header_out)
    check_output(header_out, de["inputs"])
    check_output(data_out, de["inputs"])
    lines = []
    for k, rec in enumerate(data):
        lines.append("%6d%6d\n" % (k + 1, n))
        for i in range(0, n, 3):
            lines.append("".join("  " + fortran_d(v) for v in rec[i:i + 3]) + "\n")
    write_file(data_out, "".join(lines), inputs=de["inputs"])
    write_file(header_out, "\n".join(h) + "\n", inputs=de["inputs"])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("table", help="casacore table folder, e.g. .../DE405")
    p.add_argument("out", help="output file (binary; header file with --ascii)")
    p.add_argument("--first-jd", type=float, help="JD at which to begin")
    p.add_argument("--count", type=int, help="number of records to keep")
    p.add_argument("--big-endian", action="store_true",
                   help="write the binary form in big-endian byte order")
    p.add_argument("--ascii", metavar="DATAFILE",
                   help="write the ASCII form: OUT is the header, DATAFILE the data")
    a = p.parse_args()
    de = read_table(a.table)
    # Every file of the table folder is an input that must not be replaced.
    de["inputs"] = [os.path.join(root, f) for root, _, files in os.walk(a.table)
                    for f in files]
    k0, k1 = select(de, a.first_jd, a.count)
    if a.ascii:
        write_ascii(de, k0, k1, a.out, a.ascii)
    else:
        write_binary(de, k0, k1, a.out, a.big_endian)


if __name__ == "__main__":
    main()

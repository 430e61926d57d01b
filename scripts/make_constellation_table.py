#!/usr/bin/python3
"""Generate the table of the IAU constellation boundaries as C++ source
(host/almanac/constellation_table.cpp).

The boundaries are those the IAU adopted in 1930 (Delporte), drawn along
arcs of constant right ascension and declination of the equinox B1875.0,
in the machine-readable form of Roman (1987, PASP 99, 695; CDS catalogue
VI/42, file data.dat).  That table is read from the copy Debian's
python3-astropy ships (astropy/coordinates/data/constellation_data_roman87.dat):
one line per area, in the order of the published table,

  RA_low (hours)  RA_high (hours)  Dec_low (degrees)  abbreviation

all of B1875.0.  Roman's rule: a point (RA, Dec) of B1875.0 lies in the
constellation of the first line with Dec >= Dec_low and
RA_low <= RA < RA_high.  The lines run from the north pole southwards, so
that the first that holds the point is the one whose lower edge is the
nearest below it; the last (Octans, 0 to 24 h, down to -90) holds every
point that is left.

Cross-check: Debian's python3-skyfield carries the same boundaries as a grid
in its data/constellations.npz:

  sorted_ra (235)       the distinct right ascensions of the boundaries, hours
  sorted_dec (199)      the distinct declinations, degrees
  radec_to_index (236 x 202)  the constellation of each cell: row i holds
                        sorted_ra[i-1] < RA < sorted_ra[i], column j
                        sorted_dec[j-1] <= Dec < sorted_dec[j] (0 and 24 h,
                        -90 and +90 beyond the ends; the last columns are
                        unused), as an index into
  indexed_abbreviations (88)  the IAU abbreviations

Every cell's centre must fall in the same constellation by Roman's rule
applied to the published table, or the script stops without writing.

Run from anywhere in the tree:

  /usr/bin/python3 scripts/make_constellation_table.py          # rewrite the file
  /usr/bin/python3 scripts/make_constellation_table.py --check  # compare only

--check compares the committed file with what this script writes and exits
with status 1 when they differ (scripts/lint.sh runs it).
"""

import argparse
import importlib.util
import os
import sys

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
from safe_write import write_file  # noqa: E402
from make_nutation_tables import check  # noqa: E402

OUT = os.path.join('host', 'almanac', 'constellation_table.cpp')


def package_file(package, *parts):
    found = importlib.util.find_spec(package)
    if found is None or not found.submodule_search_locations:
        sys.exit('%s is not installed (Debian: python3-%s)' % (package, package))
    path = os.path.join(found.submodule_search_locations[0], *parts)
    if not os.path.isfile(path):
        sys.exit('%s: not found' % path)
    return path


def read_roman(path):
    """The published table's lines as (ra_low, ra_high, dec_low, abbr), with
    the numbers as written (text) and as floats."""
    rows = []
    with open(path) as f:
        for n, line in enumerate(f, 1):
            if line.startswith('#') or not line.strip():
                continue
            fields = line.split()
            if len(fields) != 4 or len(fields[3]) != 3:
                sys.exit('%s:%d: not RA_low RA_high Dec_low abbreviation' % (path, n))
            lo, hi, dec = fields[:3]
            if not (0 <= float(lo) < float(hi) <= 24 and -90 <= float(dec) <= 90):
                sys.exit('%s:%d: a boundary out of range' % (path, n))
            rows.append((lo, hi, dec, fields[3]))
    last = rows[-1] if rows else None
    if last is None or (float(last[0]), float(last[1]), float(last[2])) != (0, 24, -90):
        sys.exit('%s: the last line must hold the whole sky down to the south pole' % path)
    return rows


def roman_lookup(rows, ra, dec):
    for lo, hi, low, abbr in rows:
        if dec >= float(low) and float(lo) <= ra < float(hi):
            return abbr
    raise AssertionError('no line holds %r %r' % (ra, dec))


def cross_check(rows, npz_path):
    d = np.load(npz_path)
    ras = np.concatenate(([0.0], d['sorted_ra'], [24.0]))
    decs = np.concatenate(([-90.0], d['sorted_dec'], [90.0]))
    grid, names = d['radec_to_index'], d['indexed_abbreviations']
    bad = []
    for i in range(len(ras) - 1):
        ra = 0.5 * (ras[i] + ras[i + 1])
        for j in range(len(decs) - 1):
            dec = 0.5 * (decs[j] + decs[j + 1])
            mine, theirs = roman_lookup(rows, ra, dec), str(names[grid[i, j]])
            if mine != theirs:
                bad.append('RA %.4f h Dec %.4f: table %s, grid %s' % (ra, dec, mine, theirs))
    if bad:
        sys.exit('the published table and %s disagree:\n  %s' % (npz_path, '\n  '.join(bad[:20])))
    return (len(ras) - 1) * (len(decs) - 1)


def generate(rows):
    names = sorted({r[3] for r in rows})
    if len(names) != 88:
        sys.exit('expected the 88 constellations, found %d' % len(names))
    out = [
        '// The IAU constellation boundaries of B1875.0 in the form of Roman (1987,\n'
        '// PASP 99, 695; CDS VI/42): %d areas, from the north pole southwards.\n'
        '// Generated by scripts/make_constellation_table.py; do not edit.\n'
        '#include "constellation_table.h"\n\n'
        '// The table keeps the layout its generator writes.\n'
        '// clang-format off\n'
        'namespace velkar::almanac {\n\n' % len(rows),
        'const char CONSTELLATION_NAMES[%d][4] = {\n' % len(names),
    ]
    for k in range(0, len(names), 11):
        out.append('    ' + ' '.join('"%s",' % n for n in names[k:k + 11]) + '\n')
    out.append('};\n\n')
    out.append('const ConstellationArea CONSTELLATION_AREAS[%d] = {\n' % len(rows))
    for lo, hi, dec, abbr in rows:
        out.append('    {%s, %s, %s, %d},  // %s\n' % (lo, hi, dec, names.index(abbr), abbr))
    out.append('};\n\n}  // namespace velkar::almanac\n// clang-format on\n')
    return {OUT: ''.join(out)}


def main():
    ap = argparse.ArgumentParser(description='Generate the constellation boundary table.')
    ap.add_argument('--check', action='store_true',
                    help='compare the committed file with what would be written; '
                         'write nothing, exit 1 on a difference')
    args = ap.parse_args()
    rows = read_roman(package_file('astropy', 'coordinates', 'data',
                                   'constellation_data_roman87.dat'))
    cells = cross_check(rows, package_file('skyfield', 'data', 'constellations.npz'))
    texts = generate(rows)
    if args.check:
        stale = check(texts)
        if stale:
            sys.exit('not what scripts/make_constellation_table.py writes today: %s '
                     '(run it and commit the result)' % ', '.join(stale))
        print('constellation table up to date (%d areas; %d grid cells agree): %s'
              % (len(rows), cells, ', '.join(texts)))
        return
    for rel, text in texts.items():
        write_file(os.path.join(ROOT, rel), text)
        print('wrote', rel, '(%d areas; %d grid cells agree)' % (len(rows), cells))


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Generate the IAU 2000A nutation tables and the complementary terms of the
equation of the equinoxes as C++ source (src/modern/nutation_2000a_tables.cpp
and the table sizes in src/modern/nutation_2000a_sizes.h).

The numbers are the published ones (IERS Conventions 2010, chapter 5,
tables 5.2e, 5.3a and 5.3b; the IAU 2000A series of Mathews, Herring and
Buffett 2002).  They are read from the copy Debian's python3-skyfield
ships in its data/nutation.npz:

  nals_t (678 x 5)        lunisolar multipliers of l, l', F, D, Omega
  lunisolar_longitude_coefficients (678 x 3)
                          A (sin), A' (t sin), A'' (cos), 0.1 microarcsecond
  lunisolar_obliquity_coefficients (678 x 3)
                          B (cos), B' (t cos), B'' (sin), 0.1 microarcsecond
  napl_t (687 x 14)       planetary multipliers of l, l', F, D, Omega, the
                          mean longitudes of Mercury to Neptune, and p_A
  nutation_coefficients_longitude (687 x 2)   sin, cos, 0.1 microarcsecond
  nutation_coefficients_obliquity (687 x 2)   sin, cos, 0.1 microarcsecond
  ke0_t (33 x 14), se0_t_0, se0_t_1 (33)      complementary terms of the
                          equation of the equinoxes: multipliers, sin and
                          cos coefficients in arcseconds

The coefficients are written as structures of arrays, padded with empty
terms to a multiple of four so that the series runs four terms at a time, as
doubles that the arithmetic takes straight from memory, in units of 0.1
microarcsecond (every published coefficient is a whole number of them, so
every one is exact).  The multipliers become a program of complex products
(see product_program below) that gives each term's e^{i a}.
The planetary l' column is empty in the published table and is dropped.

Run from anywhere in the tree:

  /usr/bin/python3 scripts/make_nutation_tables.py          # rewrite both files
  /usr/bin/python3 scripts/make_nutation_tables.py --check  # compare only

--check writes the two files into a temporary folder and compares them with
the committed ones byte for byte; it exits with status 1, naming the files
that differ, when the committed files are not what this script writes
(scripts/lint.sh runs it).
"""

import argparse
import difflib
import os
import sys
import tempfile

import numpy as np
import skyfield

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
from safe_write import write_file  # noqa: E402

OUT = os.path.join('src', 'modern', 'nutation_2000a_tables.cpp')
OUT_SIZES = os.path.join('src', 'modern', 'nutation_2000a_sizes.h')
LANES = 4
# LS_RATES_BELOW: no lunisolar term from here on has a term in t.
LS_RATES_BELOW = 124


def padded(n):
    return (n + LANES - 1) // LANES * LANES


def c_array(kind, name, values, per_line=16):
    vals = list(values)
    lines = []
    for i in range(0, len(vals), per_line):
        lines.append('    ' + ', '.join(str(v) for v in vals[i:i + per_line]) + ',')
    return 'alignas(32) const %s %s[%d] = {\n%s\n};\n' % (kind, name, len(vals), '\n'.join(lines))


def whole(a, what):
    r = np.rint(a)
    if not np.all(r == a):
        sys.exit('%s: not a whole number of units' % what)
    if np.abs(r).max() >= 2**31:
        sys.exit('%s: outside 32 bits' % what)
    return r.astype(np.int64)


def pad(a, n):
    out = np.zeros(n, dtype=a.dtype)
    out[:len(a)] = a
    return out


# The exponentials e^{i a} of the terms' arguments a are formed as products
# of complex numbers: e^{i a} = X Y, with X and Y themselves products, down
# to e^{+-i phi} of the fundamental arguments phi.  Each series splits its
# fundamental arguments by a fixed tree (chosen to keep the number of
# distinct partial products small): a term's X holds the multipliers of the
# tree's left branch, Y those of the right (at the first node where both are
# non-zero); powers e^{i k phi} are products of the powers ceil(k/2) and
# floor(k/2).  The products run in levels (each level uses only the slots of
# earlier ones), four at a time, padded with products of unit values.
# Multipliers: lunisolar l, l', F, D, Omega; planetary l, F, D, Omega,
# L_Me ... L_Ne, p_A (the order of the tables).
LS_TREE = ((0, 1), (3, (2, 4)))
PL_TREE = ((6, ((0, 3), (1, (2, 12)))), ((5, (8, 11)), (7, (4, (9, 10)))))
# Slot 0 holds 1; slots 1 + 2j and 2 + 2j e^{+i phi_j} and e^{-i phi_j} of
# the lunisolar arguments, slots 11 + 2j and 12 + 2j those of the planetary
# ones; the products start at BASE_SLOTS.
BASE_SLOTS = 40


def leaves(t):
    return [t] if isinstance(t, int) else leaves(t[0]) + leaves(t[1])


def split(tree, mono):
    left, right = leaves(tree[0]), leaves(tree[1])
    in_l = any(mono[j] for j in left)
    in_r = any(mono[j] for j in right)
    if in_l and in_r:
        return ([mono[j] if j in left else 0 for j in range(len(mono))],
                [mono[j] if j in right else 0 for j in range(len(mono))])
    return split(tree[0] if in_l else tree[1], mono)


def product_program(ls_rows, pl_rows):
    """Returns the products' source slots (a, b), and each term's slots (x, y)
    for the lunisolar and planetary rows (None: an empty term)."""
    slot, level, prods = {}, {0: 0}, []

    def ensure(series, mono):
        mono = tuple(int(v) for v in mono)
        key = (series, mono)
        if key in slot:
            return slot[key]
        nz = [j for j, k in enumerate(mono) if k]
        if not nz:
            return 0
        if len(nz) == 1 and abs(mono[nz[0]]) == 1:
            j = nz[0]
            s = (1 if series == 0 else 11) + 2 * j + (0 if mono[j] > 0 else 1)
            slot[key] = s
            level[s] = 0
            return s
        if len(nz) == 1:
            j, k = nz[0], mono[nz[0]]
            sg = 1 if k > 0 else -1
            a = [0] * len(mono)
            b = [0] * len(mono)
            a[j], b[j] = sg * ((abs(k) + 1) // 2), sg * (abs(k) // 2)
        else:
            a, b = split(LS_TREE if series == 0 else PL_TREE, mono)
        sa, sb = ensure(series, a), ensure(series, b)
        sid = ('p', len(prods))
        prods.append((1 + max(level[sa], level[sb]), sa, sb))
        slot[key] = sid
        level[sid] = prods[-1][0]
        return sid

    def term(series, mono):
        if mono is None:
            return (0, 0)
        mono = [int(v) for v in mono]
        if sum(1 for k in mono if k) <= 1:
            return (ensure(series, mono), 0)
        a, b = split(LS_TREE if series == 0 else PL_TREE, mono)
        return (ensure(series, a), ensure(series, b))

    ls_terms = [term(0, m) for m in ls_rows]
    pl_terms = [term(1, m) for m in pl_rows]
    # Slots of the products, level by level; the four products of a group
    # are stored as slots g, g + 2, g + 1, g + 3 (the order in which the
    # series writes the pairs of four lanes).
    final, pa, pb = {}, [], []
    for lv in range(1, max(p[0] for p in prods) + 1):
        for i, p in enumerate(prods):
            if p[0] == lv:
                k = len(pa)
                final[('p', i)] = BASE_SLOTS + 4 * (k // 4) + [0, 2, 1, 3][k % 4]
                pa.append(p[1])
                pb.append(p[2])
        while len(pa) % LANES:
            pa.append(0)
            pb.append(0)

    def res(s):
        return final[s] if isinstance(s, tuple) else s

    pa = [res(s) for s in pa]
    pb = [res(s) for s in pb]
    for k in range(len(pa)):
        if max(pa[k], pb[k]) >= BASE_SLOTS + 4 * (k // 4):
            sys.exit('product program: a source is not formed yet')
    ls_terms = [(res(a), res(b)) for a, b in ls_terms]
    pl_terms = [(res(a), res(b)) for a, b in pl_terms]
    return pa, pb, ls_terms, pl_terms


def generate():
    """The text of each generated file, keyed by its path from the root."""
    path = os.path.join(os.path.dirname(skyfield.__file__), 'data', 'nutation.npz')
    d = np.load(path)
    nals = d['nals_t']
    lsl = d['lunisolar_longitude_coefficients']
    lso = d['lunisolar_obliquity_coefficients']
    napl = d['napl_t']
    pll = d['nutation_coefficients_longitude']
    plo = d['nutation_coefficients_obliquity']
    ke0 = d['ke0_t']
    se0s = d['se0_t_0']
    se0c = d['se0_t_1']
    ke1 = d['ke1']

    if nals.shape != (678, 5) or napl.shape != (687, 14) or ke0.shape != (33, 14):
        sys.exit('unexpected table shapes in %s' % path)
    if np.any(napl[:, 1] != 0):
        sys.exit('planetary table: l\' column not empty')
    if not np.array_equal(ke1, [0, 0, 0, 0, 1] + [0] * 9):
        sys.exit('complementary t term: argument is not Omega')
    # The complementary terms use l, l', F, D, Omega, L_Ve, L_E and p_A only.
    used = [0, 1, 2, 3, 4, 6, 7, 13]
    if np.any(np.delete(ke0, used, axis=1) != 0):
        sys.exit('complementary terms: unexpected arguments')

    if LS_RATES_BELOW % LANES != 0 or np.any(lsl[LS_RATES_BELOW:, 1]) or np.any(lso[LS_RATES_BELOW:, 1]):
        sys.exit('terms in t beyond LS_RATES_BELOW')

    # The planetary terms in three sections, each padded to the lanes (the
    # order in which the series adds them): terms with the longitudes of
    # Mercury, Uranus or Neptune, then terms with any of l, F, D, Omega, then
    # the rest.  The published order is kept within each section.
    rare = np.any(napl[:, [5, 11, 12]] != 0, axis=1)
    lunar = ~rare & np.any(napl[:, [0, 2, 3, 4]] != 0, axis=1)
    planets = ~rare & ~lunar
    sections = [np.nonzero(m)[0] for m in (rare, lunar, planets)]
    starts, rows = [], []
    for idx in sections:
        starts.append(len(rows))
        rows.extend(int(i) for i in idx)
        rows.extend([-1] * (padded(len(idx)) - len(idx)))
    npl = len(rows)

    def pl(a):
        # The rows of a planetary column in section order, empty terms as 0.
        return np.array([a[i] if i >= 0 else 0 for i in rows], dtype=a.dtype)

    nl = padded(678)
    ls_rows = [nals[i] for i in range(678)] + [None] * (nl - 678)
    pl_rows = [np.delete(napl[i], 1) if i >= 0 else None for i in rows]
    pa, pb, ls_terms, pl_terms = product_program(ls_rows, pl_rows)
    nslots = BASE_SLOTS + len(pa)
    if nslots * 16 > 65535:
        sys.exit('product program: too many slots for 16-bit offsets')
    sizes = ('// Sizes of the generated IAU 2000A tables.\n'
             '// Generated by scripts/make_nutation_tables.py; do not edit.\n'
             '#ifndef VELKAR_MODERN_NUTATION_2000A_SIZES_H\n'
             '#define VELKAR_MODERN_NUTATION_2000A_SIZES_H\n\n'
             'namespace velkar_modern {\n\n'
             '// Lengths of the lunisolar and planetary tables, padded with empty terms\n'
             '// to multiples of %d.\n'
             'constexpr int LS_PADDED = %d;\n'
             'constexpr int PL_PADDED = %d;\n\n'
             '// The products of exponentials: where they start among the slots, how\n'
             '// many (a multiple of %d), and the slots in all.\n'
             'constexpr int BASE_SLOTS = %d;\n'
             'constexpr int PROD_COUNT = %d;\n'
             'constexpr int SLOT_COUNT = %d;\n\n'
             '}  // namespace velkar_modern\n\n#endif\n'
             % (LANES, nl, npl, LANES, BASE_SLOTS, len(pa), nslots))
    out = []
    out.append('// The IAU 2000A nutation series (678 lunisolar and 687 planetary terms) and\n'
               '// the 33 complementary terms of the equation of the equinoxes, as published\n'
               '// in the IERS Conventions 2010, chapter 5 (tables 5.3a, 5.3b and 5.2e).\n'
               '// Generated by scripts/make_nutation_tables.py; do not edit.\n'
               '#include "modern/nutation_2000a_tables.h"\n\n'
               'namespace velkar_modern {\n\n')
    out.append('// Lunisolar terms: coefficients in 0.1 microarcsecond (longitude: sin,\n'
               '// t sin, cos; obliquity: cos, t cos, sin).\n')
    for j, name in enumerate(['LS_PSI_S', 'LS_PSI_ST', 'LS_PSI_C']):
        out.append(c_array('double', name, ['%d.0' % v for v in pad(whole(lsl[:, j], name), nl)], 10))
    for j, name in enumerate(['LS_EPS_C', 'LS_EPS_CT', 'LS_EPS_S']):
        out.append(c_array('double', name, ['%d.0' % v for v in pad(whole(lso[:, j], name), nl)], 10))
    out.append('\n// Planetary terms (in the order of the sums, see make_nutation_tables.py):\n'
               '// coefficients in 0.1 microarcsecond.\n')
    for j, name in enumerate(['PL_PSI_S', 'PL_PSI_C']):
        out.append(c_array('double', name, ['%d.0' % v for v in pl(whole(pll[:, j], name))], 12))
    for j, name in enumerate(['PL_EPS_S', 'PL_EPS_C']):
        out.append(c_array('double', name, ['%d.0' % v for v in pl(whole(plo[:, j], name))], 12))

    out.append('\n// The products of exponentials (see make_nutation_tables.py): for each\n'
               '// product its two factors, then for each term its factors X and Y, as\n'
               '// byte offsets of the slots (16 bytes a slot).\n')
    out.append(c_array('unsigned short', 'PROD_A', [16 * v for v in pa], 24))
    out.append(c_array('unsigned short', 'PROD_B', [16 * v for v in pb], 24))
    out.append(c_array('unsigned short', 'LS_X', [16 * a for a, b in ls_terms], 24))
    out.append(c_array('unsigned short', 'LS_Y', [16 * b for a, b in ls_terms], 24))
    out.append(c_array('unsigned short', 'PL_X', [16 * a for a, b in pl_terms], 24))
    out.append(c_array('unsigned short', 'PL_Y', [16 * b for a, b in pl_terms], 24))

    out.append('\n// Complementary terms of the equation of the equinoxes: multipliers of\n'
               '// l, l\', F, D, Omega, L_Ve, L_E, p_A; sin and cos coefficients in\n'
               '// arcseconds.\n')
    out.append('const EectTerm EECT_TERMS[%d] = {\n' % len(ke0))
    for i in range(len(ke0)):
        m = ', '.join('%d' % ke0[i, c] for c in used)
        out.append('    {{%s}, %s, %s},\n' % (m, repr(float(se0s[i])), repr(float(se0c[i]))))
    out.append('};\n\n}  // namespace velkar_modern\n')
    return {OUT_SIZES: sizes, OUT: ''.join(out)}


def check(texts):
    """Writes texts into a temporary folder and compares each with the
    committed file; returns the paths that differ."""
    stale = []
    with tempfile.TemporaryDirectory(prefix='velkar-tables-') as tmp:
        for rel, text in texts.items():
            fresh = os.path.join(tmp, os.path.basename(rel))
            with open(fresh, 'w') as f:
                f.write(text)
            with open(fresh) as f:
                new = f.read()
            try:
                with open(os.path.join(ROOT, rel)) as f:
                    old = f.read()
            except FileNotFoundError:
                old = None
            if old == new:
                continue
            stale.append(rel)
            if old is None:
                print('%s: missing' % rel, file=sys.stderr)
                continue
            diff = list(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                             'committed ' + rel, 'generated ' + rel, n=1))
            sys.stderr.writelines(diff[:40])
            if len(diff) > 40:
                print('... (%d more diff lines)' % (len(diff) - 40), file=sys.stderr)
    return stale


def main():
    ap = argparse.ArgumentParser(description='Generate the IAU 2000A nutation tables.')
    ap.add_argument('--check', action='store_true',
                    help='compare the committed files with what would be written; '
                         'write nothing, exit 1 on a difference')
    args = ap.parse_args()
    texts = generate()
    if args.check:
        stale = check(texts)
        if stale:
            sys.exit('not what scripts/make_nutation_tables.py writes today: %s '
                     '(run it and commit the result)' % ', '.join(stale))
        print('generated tables up to date: %s' % ', '.join(texts))
        return
    for rel, text in texts.items():
        write_file(os.path.join(ROOT, rel), text)
        print('wrote', rel)


if __name__ == '__main__':
    main()

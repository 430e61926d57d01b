#!/usr/bin/python3
"""Generate the catalog of the stars with IAU names as C++ source
(host/almanac/named_star_table.cpp), by way of a plain-text extract kept in
the tree (data/named_stars.csv).

Two Debian packages meet here:

  stellarium-data  the names: skycultures/western/star_names.fab gives each
                   star's names by Hipparcos number, grouped under headers
                   "# Name (Abb)" of the constellation the IAU's list gives
                   the star, each name with the numbers of its references
                   (reference.fab); a name citing reference 6 (the IAU
                   Catalog of Star Names) or 12 (IAU, "Naming Stars") is the
                   star's IAU name.  stars/default/name.fab gives each
                   Hipparcos star's Bayer and Flamsteed designations
                   ("alpha1_Cen" in Greek letters, "61_Cyg").
  swe-basic-data   the astrometry: sefstars.txt, SIMBAD's values (Hipparcos,
                   2007 reduction, ICRS at epoch J2000.0) and V magnitudes
                   for about a thousand stars, one line a name, keyed by
                   name and Bayer/Flamsteed designation ("al-1Cen", "61Cyg")
                   but not by Hipparcos number.

A named star takes the sefstars line of one of its own designations that
has a parallax (sefstars gives alpha1 Her a line with a negative one, and
alpha Her, the same star, a line with Hipparcos' value), or else the line
of its name, but only when that line's designation
is the star's own without the component (alCen for alpha1 Cen, which it
is), or is not any Hipparcos star's (an HR or HD number, a variable-star
name): a line whose designation belongs to another Hipparcos star (sefstars
gives the name Fafnir to 32 Dra; the IAU gave it to 42 Dra) or to another
component (alCen for alpha2 Cen) is refused.  Stars left without astrometry
are listed by --extract and in data/README.md.

Run from anywhere in the tree:

  /usr/bin/python3 scripts/make_named_star_table.py --extract  # packages -> csv
  /usr/bin/python3 scripts/make_named_star_table.py            # csv -> C++
  /usr/bin/python3 scripts/make_named_star_table.py --check    # compare only

--check compares the committed C++ file with what the csv gives and, when
both packages are installed, the csv with what they give; exit status 1 on
a difference (scripts/lint.sh runs it).
"""

import argparse
import collections
import csv
import io
import os
import re
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
from safe_write import write_file  # noqa: E402
from make_nutation_tables import check  # noqa: E402

OUT = os.path.join('host', 'almanac', 'named_star_table.cpp')
CSV = os.path.join('data', 'named_stars.csv')
NAMES = '/usr/share/stellarium/skycultures/western/star_names.fab'
DESIGNATIONS = '/usr/share/stellarium/stars/default/name.fab'
SEFSTARS = '/usr/share/libswe/ephe/sefstars.txt'
IAU_REFERENCES = {'6', '12'}
COLUMNS = ['hip', 'name', 'constellation', 'designation', 'ra_deg', 'dec_deg', 'pmra_mas',
           'pmdec_mas', 'parallax_mas', 'rv_kms', 'vmag']

# Greek letters: the designation files' abbreviations, the text we show.
GREEK = [('α', 'al', 'alpha'), ('β', 'be', 'beta'), ('γ', 'ga', 'gamma'), ('δ', 'de', 'delta'),
         ('ε', 'ep', 'epsilon'), ('ζ', 'ze', 'zeta'), ('η', 'et', 'eta'), ('θ', 'th', 'theta'),
         ('ι', 'io', 'iota'), ('κ', 'ka', 'kappa'), ('λ', 'la', 'lambda'), ('μ', 'mu', 'mu'),
         ('ν', 'nu', 'nu'), ('ξ', 'xi', 'xi'), ('ο', 'omi', 'omicron'), ('π', 'pi', 'pi'),
         ('ρ', 'rh', 'rho'), ('σ', 'si', 'sigma'), ('τ', 'ta', 'tau'), ('υ', 'up', 'upsilon'),
         ('φ', 'ph', 'phi'), ('χ', 'ch', 'chi'), ('ψ', 'ps', 'psi'), ('ω', 'ome', 'omega')]
SHORT = {g: s for g, s, _ in GREEK}
LONG = {s: w for _, s, w in GREEK}


def fold(s):
    return ''.join(c for c in unicodedata.normalize('NFKD', s).lower()
                   if c.isalnum() and ord(c) < 128)


def read_iau_names(path):
    """{hip: (name, constellation)} of the names citing the IAU's list."""
    out, con = {}, None
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            m = re.match(r'#.*\((\w{3})\)\s*$', line)
            if m:
                con = m.group(1)
                continue
            m = re.match(r'\s*(\d+)\|_\("([^"]+)"\)\s*([\d,]*)\s*$', line)
            if not m or not IAU_REFERENCES & set(m.group(3).split(',')):
                continue
            hip = int(m.group(1))
            if hip in out:
                sys.exit('%s:%d: a second IAU name for HIP %d' % (path, n, hip))
            if con is None:
                sys.exit('%s:%d: a name before any constellation header' % (path, n))
            out[hip] = (m.group(2), con)
    return out


def read_designations(path):
    """{hip: [designation as sefstars writes it]} and {designation: {hip}}."""
    by_hip, owners = collections.defaultdict(list), collections.defaultdict(set)
    with open(path, encoding='utf-8') as f:
        for line in f:
            hip, _, d = line.strip().partition('|')
            m = re.match(r'^(?:([^\W\d_])(\d?)|(\d+))_([A-Z][A-Za-z]{2})$', d)
            if not m or (m.group(1) and m.group(1) not in SHORT):
                continue
            letter, comp, number, con = m.groups()
            key = (SHORT[letter] + ('-' + comp if comp else '') if letter else number) + con
            by_hip[int(hip)].append(key)
            owners[key].add(int(hip))
    return by_hip, owners


def sexagesimal(h, m, s):
    sign = -1 if h.strip().startswith('-') else 1
    return sign * (abs(float(h)) + float(m) / 60 + float(s) / 3600)


def read_sefstars(path):
    """Lines of ICRS stars by folded name and by designation."""
    by_name, by_des = collections.defaultdict(list), collections.defaultdict(list)
    with open(path, encoding='latin-1') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            f_ = [x.strip() for x in line.split(',')]
            if len(f_) < 14 or f_[2] != 'ICRS':
                continue
            rec = {'sef_name': f_[0], 'sef_designation': f_[1],
                   'ra_deg': 15 * sexagesimal(*f_[3:6]), 'dec_deg': sexagesimal(*f_[6:9]),
                   'pmra_mas': f_[9], 'pmdec_mas': f_[10], 'rv_kms': f_[11],
                   'parallax_mas': f_[12], 'vmag': f_[13]}
            by_des[f_[1]].append(rec)
            if f_[0]:
                by_name[fold(f_[0])].append(rec)
    return by_name, by_des


def shown_designation(key):
    """alpha1 Cen, 61 Cyg, HR 4609 from the sefstars keys."""
    m = re.match(r'^([a-z]+)(?:-(\d))?([A-Z][A-Za-z]{2})A?$', key)
    if m and m.group(1) in LONG:
        return '%s%s %s' % (LONG[m.group(1)], m.group(2) or '', m.group(3))
    m = re.match(r'^(\d+)([A-Z][A-Za-z]{2})$', key)
    if m:
        return '%s %s' % m.groups()
    m = re.match(r'^(HR|HD|HIP)(\d+)$', key)
    return '%s %s' % m.groups() if m else key


def name_line(hip, name, designations, owners, by_name):
    """The line of the star's name when it may be the star's, or (None, why)."""
    lines = by_name.get(fold(name), [])
    if not lines:
        return None, 'no line of its name or designations'
    rec = lines[0]
    d = rec['sef_designation']
    if d in owners and hip not in owners[d]:
        return None, 'the line named so is %s, another Hipparcos star' % shown_designation(d)
    components = [x for x in designations if re.sub(r'-\d', '', x) == d]
    if components and not any('-1' in x for x in components):
        return None, 'the line named so is %s, another component' % shown_designation(d)
    return rec, None


def match(hip, name, designations, owners, by_name, by_des):
    """The sefstars line of the star, or (None, why): the first of its
    designations' lines, then its name's, that has a parallax (a line
    without one is taken only when there is no other)."""
    lines = [by_des[d][0] for d in designations if by_des.get(d)]
    rec, why = name_line(hip, name, designations, owners, by_name)
    if rec is not None:
        lines.append(rec)
    if not lines:
        return None, why
    return next((r for r in lines if float(r['parallax_mas']) > 0), lines[0]), None


def extract():
    for path in (NAMES, DESIGNATIONS, SEFSTARS):
        if not os.path.isfile(path):
            sys.exit('%s: not found (Debian: %s)' % (
                path, 'swe-basic-data' if path == SEFSTARS else 'stellarium-data'))
    names = read_iau_names(NAMES)
    by_hip, owners = read_designations(DESIGNATIONS)
    by_name, by_des = read_sefstars(SEFSTARS)
    rows, missing = [], []
    for hip, (name, con) in sorted(names.items()):
        rec, why = match(hip, name, by_hip.get(hip, []), owners, by_name, by_des)
        if rec is None:
            missing.append('HIP %d %s (%s): %s' % (hip, name, con, why))
            continue
        rows.append([str(hip), name, con, shown_designation(rec['sef_designation']),
                     '%.9f' % rec['ra_deg'], '%.9f' % rec['dec_deg'], rec['pmra_mas'],
                     rec['pmdec_mas'], rec['parallax_mas'], rec['rv_kms'], rec['vmag']])
    out = io.StringIO()
    w = csv.writer(out, lineterminator='\n')
    w.writerow(COLUMNS)
    w.writerows(rows)
    return out.getvalue(), len(names), missing


def c_string(s):
    if any(ord(c) > 126 or c in '"\\' for c in s):
        return '"%s"' % ''.join(c if ord(c) < 127 and c not in '"\\' else
                                ''.join('\\%03o' % b for b in c.encode('utf-8')) for c in s)
    return '"%s"' % s


def generate(text):
    rows = list(csv.DictReader(io.StringIO(text)))
    if list(rows[0].keys()) != COLUMNS:
        sys.exit('%s: columns are not %s' % (CSV, ','.join(COLUMNS)))
    # Brightest first, as the almanac has always listed its stars; equal
    # magnitudes by name, so that the order never depends on the input's.
    rows.sort(key=lambda r: (float(r['vmag']), r['name']))
    out = [
        '// The stars with IAU names, brightest first: names and constellations from\n'
        '// the IAU list as Stellarium\'s western sky culture carries it, astrometry\n'
        '// (ICRS, epoch J2000.0) and V magnitudes from the Swiss Ephemeris fixed-star\n'
        '// file sefstars.txt (SIMBAD; Hipparcos, 2007 reduction).  %d stars.\n'
        '// Generated by scripts/make_named_star_table.py; do not edit.\n'
        '#include "named_stars.h"\n\n'
        '// The table keeps the layout its generator writes.\n'
        '// clang-format off\n'
        'namespace velkar::almanac {\n\n'
        '// Sized by the header\'s NAMED_STAR_COUNT: a different count is a\n'
        '// conflicting declaration.\n'
        'const NamedStar NAMED_STARS[] = {\n' % len(rows),
    ]
    for r in rows:
        if len(r['name'].encode('utf-8')) >= 52 or len(r['designation']) >= 16:
            sys.exit('%s: a name or designation too long for the record' % r['name'])
        out.append('    {{{%s, %s, %s, %s, %s, %s, %s, 2000.0}, %s, %s}, %s, "%s"},\n' % (
            c_string(r['name']), r['ra_deg'], r['dec_deg'], r['pmra_mas'], r['pmdec_mas'],
            r['parallax_mas'], r['rv_kms'], r['vmag'], c_string(r['designation']), r['hip'],
            r['constellation']))
    out.append('};\n\n}  // namespace velkar::almanac\n// clang-format on\n')
    return {OUT: ''.join(out)}, len(rows)


def main():
    ap = argparse.ArgumentParser(description='Generate the table of the IAU-named stars.')
    group = ap.add_mutually_exclusive_group()
    group.add_argument('--extract', action='store_true',
                       help='rewrite %s from the Debian packages' % CSV)
    group.add_argument('--check', action='store_true',
                       help='compare the committed files with what would be written; '
                            'write nothing, exit 1 on a difference')
    args = ap.parse_args()
    if args.extract:
        text, total, missing = extract()
        write_file(os.path.join(ROOT, CSV), text)
        print('wrote %s: %d of the %d IAU-named stars; without astrometry:\n  %s'
              % (CSV, total - len(missing), total, '\n  '.join(missing)))
        return
    with open(os.path.join(ROOT, CSV), encoding='utf-8') as f:
        committed = f.read()
    texts, count = generate(committed)
    if args.check:
        stale = check(texts)
        if all(os.path.isfile(p) for p in (NAMES, DESIGNATIONS, SEFSTARS)):
            if extract()[0] != committed:
                stale.append(CSV)
        if stale:
            sys.exit('not what scripts/make_named_star_table.py writes today: %s '
                     '(run it and commit the result)' % ', '.join(stale))
        print('named-star table up to date (%d stars): %s' % (count, ', '.join(texts)))
        return
    for rel, text in texts.items():
        write_file(os.path.join(ROOT, rel), text)
        print('wrote', rel, '(%d stars)' % count)


if __name__ == '__main__':
    main()

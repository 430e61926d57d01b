// SPK files (NAIF DAF, .bsp) with Chebyshev position segments, as JPL
// builds its planetary SPK files from a DE ephemeris.  The loader
// assembles DE-style records from the segments: one record per longest
// segment interval, each body's segment records as its sub-intervals, and
// the geocentric Moon as the Moon minus the Earth relative to the
// Earth-Moon barycentre, coefficient by coefficient.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "ephem.h"

namespace velkar::ephem {

namespace {

constexpr int64_t RECORD = 1024;
constexpr double J2000 = 2451545.0;
constexpr double DAY = 86400.0;
constexpr double ASSUMED_AU = 149597870.7;  // IAU 2012, as in DE430 and later

// SPK target of each DE group 0..10 relative to the solar-system barycentre
// (group 9, the Moon, is assembled from 301 and 399 relative to 3).
constexpr int SPK_TARGET[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 301, 10};

const char *const FTP = "FTPSTR:\r:\n:\r\n:\r\0:\x81:\x10\xce:ENDFTP";

bool near(double a, double b, double scale) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, scale);
}

int read_words(Ephem &e, int64_t first_word, int64_t count, double *out, std::string &msg) {
    if (int rc = read_at(e, (first_word - 1) * 8, out, static_cast<size_t>(count) * 8, msg))
        return rc;
    if (e.swap)
        for (int64_t i = 0; i < count; ++i) {
            uint64_t u;
            std::memcpy(&u, out + i, 8);
            u = bswap64(u);
            std::memcpy(out + i, &u, 8);
        }
    return 0;
}

// Reads the trailer of a Chebyshev segment and checks it against the
// segment's extent.
int read_trailer(Ephem &e, SpkSegment &s, int index, std::string &msg) {
    double t[4];
    if (s.end - s.begin + 1 < 4)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "segment %d (target %d) is too short", index,
                    s.target);
    if (int rc = read_words(e, s.end - 3, 4, t, msg)) return rc;
    s.init = t[0];
    s.intlen = t[1];
    const int per = s.type == 2 ? 3 : 6;
    if (!(std::isfinite(t[0]) && std::isfinite(t[1]) && t[1] > 0.0 && t[2] >= 2 + per &&
          t[2] <= 2 + per * MAX_GROUP_COEFFS && t[2] == std::floor(t[2]) && t[3] >= 1 &&
          t[3] <= static_cast<double>(MAX_RECORDS) && t[3] == std::floor(t[3])))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment %d (target %d): invalid directory INIT %g INTLEN %g RSIZE %g N %g",
                    index, s.target, t[0], t[1], t[2], t[3]);
    s.rsize = static_cast<int64_t>(t[2]);
    s.nrec = static_cast<int64_t>(t[3]);
    if ((s.rsize - 2) % per != 0 || s.rsize * s.nrec + 4 != s.end - s.begin + 1)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment %d (target %d): %lld records of %lld words do not fill its %lld "
                    "words",
                    index, s.target, static_cast<long long>(s.nrec),
                    static_cast<long long>(s.rsize), static_cast<long long>(s.end - s.begin + 1));
    s.ncoef = static_cast<int>((s.rsize - 2) / per);
    // Coverage: the summary's, within the records'.
    s.start_s = std::max(s.start_s, s.init);
    s.end_s = std::min(s.end_s, s.init + static_cast<double>(s.nrec) * s.intlen);
    return 0;
}

// The segment of a list that covers [t0, t1] seconds, or null.
const SpkSegment *covering(const std::vector<SpkSegment> &v, double t0, double t1) {
    for (const SpkSegment &s : v)
        if (s.start_s <= t0 + 1e-3 && s.end_s >= t1 - 1e-3) return &s;
    return nullptr;
}

}  // namespace

int open_spk(Ephem &e, std::string &msg) {
    unsigned char r1[RECORD];
    if (e.file_size < 2 * RECORD)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %lld bytes, too short for a DAF file",
                    static_cast<long long>(e.file_size));
    if (int rc = read_at(e, 0, r1, RECORD, msg)) return rc;
    if (std::memcmp(r1, "DAF/SPK ", 8) != 0 && std::memcmp(r1, "NAIF/DAF", 8) != 0)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "a DAF file but not an SPK (ID word '%.8s')", reinterpret_cast<char *>(r1));
    const bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    if (std::memcmp(r1 + 88, "LTL-IEEE", 8) == 0) {
        e.big_endian = false;
    } else if (std::memcmp(r1 + 88, "BIG-IEEE", 8) == 0) {
        e.big_endian = true;
    } else {
        // Older files name no format: the summary sizes tell.
        if (get_i32(r1 + 8, false) == 2 && get_i32(r1 + 12, false) == 6)
            e.big_endian = host_big;
        else if (get_i32(r1 + 8, true) == 2 && get_i32(r1 + 12, true) == 6)
            e.big_endian = !host_big;
        else
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "unknown DAF binary format '%.8s'",
                        reinterpret_cast<char *>(r1 + 88));
    }
    e.swap = e.big_endian != host_big;
    if (std::memcmp(r1 + 699, "FTPSTR:", 7) == 0 && std::memcmp(r1 + 699, FTP, 28) != 0)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "damaged by a text-mode transfer (FTP validation string altered)");
    const int32_t nd = get_i32(r1 + 8, e.swap), ni = get_i32(r1 + 12, e.swap);
    if (nd != 2 || ni != 6)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "ND %d, NI %d: an SPK has 2 doubles and 6 integers per summary", nd, ni);
    {
        std::string t(reinterpret_cast<char *>(r1 + 16), 60);
        for (char &c : t)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
        t.erase(t.find_last_not_of(' ') + 1);
        e.title = "SPK: " + t;
    }
    const int64_t nrecords = e.file_size / RECORD;
    const int64_t nwords = e.file_size / 8;
    int32_t fward = get_i32(r1 + 76, e.swap);

    // The summary chain: each record once, within the file, at most 25
    // summaries a record.
    std::vector<SpkSegment> segs;
    std::set<int64_t> seen;
    int64_t rec = fward;
    int index = 0;
    while (rec != 0) {
        if (rec < 2 || rec > nrecords)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "broken summary chain: record %lld outside the file's %lld records",
                        static_cast<long long>(rec), static_cast<long long>(nrecords));
        if (!seen.insert(rec).second)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "broken summary chain: record %lld is reached twice",
                        static_cast<long long>(rec));
        double d[128];
        if (int rc = read_words(e, (rec - 1) * 128 + 1, 128, d, msg)) return rc;
        const double next = d[0], nsum = d[2];
        if (!(next >= 0 && next <= static_cast<double>(nrecords) && next == std::floor(next)))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "broken summary chain: record %lld points to %g, outside the file's "
                        "%lld records",
                        static_cast<long long>(rec), next, static_cast<long long>(nrecords));
        if (!(nsum >= 0 && nsum <= 25 && nsum == std::floor(nsum)))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "summary record %lld claims %g summaries (at most 25 fit)",
                        static_cast<long long>(rec), nsum);
        for (int i = 0; i < static_cast<int>(nsum); ++i) {
            const double *s = d + 3 + 5 * i;
            unsigned char ints[24];
            std::memcpy(ints, s + 2, 24);
            if (e.swap)  // the words were swapped as doubles: undo, swap as ints
                for (int w = 0; w < 3; ++w) {
                    uint64_t u;
                    std::memcpy(&u, ints + 8 * w, 8);
                    u = bswap64(u);
                    std::memcpy(ints + 8 * w, &u, 8);
                }
            SpkSegment g;
            g.start_s = s[0];
            g.end_s = s[1];
            g.target = get_i32(ints, e.swap);
            g.centre = get_i32(ints + 4, e.swap);
            const int32_t frame = get_i32(ints + 8, e.swap);
            g.type = get_i32(ints + 12, e.swap);
            g.begin = get_i32(ints + 16, e.swap);
            g.end = get_i32(ints + 20, e.swap);
            ++index;
            if (!(std::isfinite(g.start_s) && std::isfinite(g.end_s) && g.start_s < g.end_s))
                return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "segment %d: invalid time span", index);
            if (g.begin < 1 || g.end < g.begin || g.end > nwords)
                return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                            "segment %d (target %d): addresses %lld to %lld outside the file's "
                            "%lld words",
                            index, g.target, static_cast<long long>(g.begin),
                            static_cast<long long>(g.end), static_cast<long long>(nwords));
            const bool wanted = (g.centre == 0 && g.target >= 1 && g.target <= 10) ||
                                (g.centre == 3 && (g.target == 301 || g.target == 399));
            if (!wanted) continue;
            if (g.type != 2 && g.type != 3)
                return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                            "segment %d (target %d, centre %d) has type %d; only Chebyshev "
                            "types 2 and 3 are read",
                            index, g.target, g.centre, g.type);
            if (frame != 1)
                return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                            "segment %d (target %d) is in frame %d, not J2000 (1)", index, g.target,
                            frame);
            if (int rc = read_trailer(e, g, index, msg)) return rc;
            segs.push_back(g);
        }
        rec = static_cast<int64_t>(next);
    }

    for (const SpkSegment &s : segs) {
        if (s.target == 399) {
            e.spk_earth.push_back(s);
        } else {
            for (int k = 0; k <= 10; ++k)
                if (SPK_TARGET[k] == s.target) e.spk_group[k].push_back(s);
        }
    }
    static const char *const names[11] = {"Mercury barycentre (1)",
                                          "Venus barycentre (2)",
                                          "Earth-Moon barycentre (3)",
                                          "Mars barycentre (4)",
                                          "Jupiter barycentre (5)",
                                          "Saturn barycentre (6)",
                                          "Uranus barycentre (7)",
                                          "Neptune barycentre (8)",
                                          "Pluto barycentre (9)",
                                          "Moon (301)",
                                          "Sun (10)"};
    for (int k = 0; k <= 10; ++k)
        if (e.spk_group[k].empty())
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "no segment for the %s relative to %s",
                        names[k],
                        k == 9 ? "the Earth-Moon barycentre" : "the solar-system barycentre");
    if (e.spk_earth.empty())
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "no segment for the Earth (399) relative to the Earth-Moon barycentre");

    // One geometry per body: every segment of a body with the same interval
    // and degree; the Earth's like the Moon's.
    double step_s = 0.0, t0 = -1e300, t1 = 1e300;
    for (int k = 0; k <= 10; ++k) {
        const SpkSegment &f = e.spk_group[k].front();
        double lo = 1e300, hi = -1e300;
        std::vector<const SpkSegment *> all;
        for (const SpkSegment &s : e.spk_group[k]) all.push_back(&s);
        if (k == 9)
            for (const SpkSegment &s : e.spk_earth) all.push_back(&s);
        for (const SpkSegment *s : all) {
            if (!near(s->intlen, f.intlen, f.intlen) || (k != 9 && s->ncoef != f.ncoef))
                return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                            "the segments of the %s differ in interval or degree", names[k]);
            lo = std::min(lo, s->start_s);
            hi = std::max(hi, s->end_s);
        }
        if (k == 9) {
            double elo = 1e300, ehi = -1e300;
            for (const SpkSegment &s : e.spk_earth) {
                elo = std::min(elo, s.start_s);
                ehi = std::max(ehi, s.end_s);
            }
            lo = std::max(lo, elo);
            hi = std::min(hi, ehi);
        }
        step_s = std::max(step_s, f.intlen);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
    }
    int ncoef9 = 0;
    for (const SpkSegment &s : e.spk_group[9]) ncoef9 = std::max(ncoef9, s.ncoef);
    for (const SpkSegment &s : e.spk_earth) ncoef9 = std::max(ncoef9, s.ncoef);
    if (!(t1 - t0 >= step_s))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the bodies' segments share no whole interval of %g days", step_s / DAY);
    // The record grid: every body's interval divides the longest, and every
    // segment's records line up with the grid.
    int32_t pos = 3;
    for (int k = 0; k <= 10; ++k) {
        const SpkSegment &f = e.spk_group[k].front();
        const double q = step_s / f.intlen;
        if (!(q >= 1.0 && q <= 1024.0))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "the %s's interval of %g days gives %g sub-intervals per record", names[k],
                        f.intlen / DAY, q);
        if (!near(q, std::round(q), q))
            return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                        "the %s's interval of %g days does not divide %g days", names[k],
                        f.intlen / DAY, step_s / DAY);
        for (int pass = 0; pass < 2; ++pass)
            for (const SpkSegment &s : pass ? e.spk_earth : e.spk_group[k]) {
                if (pass && k != 9) break;
                const double a = (s.init - t0) / s.intlen;
                if (!near(a, std::round(a), std::fabs(a)))
                    return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                                "the records of segment for target %d do not line up with the "
                                "%g-day records",
                                s.target, step_s / DAY);
            }
        e.g[k].first = pos;
        e.g[k].n = k == 9 ? ncoef9 : f.ncoef;
        e.g[k].s = static_cast<int32_t>(std::round(q));
        pos += 3 * e.g[k].n * e.g[k].s;
    }
    e.ncoeff = pos - 1;
    e.step = step_s / DAY;
    e.start = J2000 + t0 / DAY;
    e.nrec = whole_to_int64(std::floor((t1 - t0) / step_s + 1e-9), 0);
    if (e.nrec < 1) return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "the segments hold no whole record");
    e.end = e.start + static_cast<double>(e.nrec) * e.step;
    e.au = ASSUMED_AU;
    e.au_assumed = true;

    // EMRAT from the first Moon and Earth records: the Moon relative to
    // the Earth-Moon barycentre is -EMRAT times the Earth's.
    {
        const SpkSegment &m = e.spk_group[9].front();
        const SpkSegment *ea = covering(e.spk_earth, m.start_s, m.start_s + m.intlen);
        if (!ea) ea = &e.spk_earth.front();
        const double tm = std::max(m.start_s, ea->start_s);
        const int64_t jm = whole_to_int64(std::floor((tm - m.init) / m.intlen + 1e-9), -1);
        const int64_t je = whole_to_int64(std::floor((tm - ea->init) / ea->intlen + 1e-9), -1);
        std::vector<double> a(static_cast<size_t>(m.rsize)), b(static_cast<size_t>(ea->rsize));
        if (jm < 0 || jm >= m.nrec || je < 0 || je >= ea->nrec)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "the Moon and Earth segments do not overlap");
        if (int rc = read_words(e, m.begin + jm * m.rsize, m.rsize, a.data(), msg)) return rc;
        if (int rc = read_words(e, ea->begin + je * ea->rsize, ea->rsize, b.data(), msg)) return rc;
        double num = 0.0, den = 0.0;
        const int n = std::min(m.ncoef, ea->ncoef);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) {
                num -= a[2 + c * m.ncoef + i] * b[2 + c * ea->ncoef + i];
                den += b[2 + c * ea->ncoef + i] * b[2 + c * ea->ncoef + i];
            }
        e.emrat = den > 0.0 ? num / den : 0.0;
        if (!(std::isfinite(e.emrat) && e.emrat > 1.0 && e.emrat < 1000.0))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "the Moon and Earth segments give no plausible Earth/Moon mass ratio (%g)",
                        e.emrat);
    }
    return check_header(e, msg);
}

bool spk_record_compatible(const Ephem &e, int64_t k, int64_t /*ref*/) {
    if (k < 0 || k >= e.nrec) return false;
    const double t0 = (e.start - J2000) * DAY + static_cast<double>(k) * e.step * DAY;
    const double t1 = t0 + e.step * DAY;
    for (int g = 0; g <= 10; ++g)
        if (!covering(e.spk_group[g], t0, t1)) return false;
    return covering(e.spk_earth, t0, t1) != nullptr;
}

int read_spk_record(Ephem &e, int64_t k, double *out, std::string &msg) {
    const size_t n = static_cast<size_t>(e.ncoeff);
    std::fill(out, out + n, 0.0);
    out[0] = e.start + static_cast<double>(k) * e.step;
    out[1] = out[0] + e.step;
    const double t0 = (e.start - J2000) * DAY + static_cast<double>(k) * e.step * DAY;
    const double t1 = t0 + e.step * DAY;
    std::vector<double> buf, buf2;
    for (int g = 0; g <= 10; ++g) {
        const SpkSegment *s = covering(e.spk_group[g], t0, t1);
        const SpkSegment *earth = g == 9 ? covering(e.spk_earth, t0, t1) : nullptr;
        if (!s || (g == 9 && !earth))
            return fail(msg, VELKAR_EPHEM_E_RANGE, e,
                        "no segment of target %d covers record %lld (JD %.9g)",
                        s ? 399 : (g == 9 ? 301 : g + 1), static_cast<long long>(k + 1), out[0]);
        const int N = e.g[g].n;
        for (int L = 0; L < e.g[g].s; ++L) {
            const double a = t0 + L * s->intlen;
            for (int part = 0; part < (g == 9 ? 2 : 1); ++part) {
                const SpkSegment &seg = part ? *earth : *s;
                const double q = (a - seg.init) / seg.intlen;
                const int64_t j = whole_to_int64(std::round(q), -1);
                if (j < 0 || j >= seg.nrec)
                    return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                                "segment of target %d has no record for JD %.9g", seg.target,
                                J2000 + a / DAY);
                std::vector<double> &b = part ? buf2 : buf;
                b.resize(static_cast<size_t>(seg.rsize));
                if (int rc = read_words(e, seg.begin + j * seg.rsize, seg.rsize, b.data(), msg))
                    return rc;
                const double mid = seg.init + (static_cast<double>(j) + 0.5) * seg.intlen;
                if (!near(b[0], mid, std::fabs(mid)) || !near(b[1], seg.intlen / 2, seg.intlen))
                    return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                                "segment of target %d, record %lld: MID %.9g RADIUS %.9g do not "
                                "match its directory",
                                seg.target, static_cast<long long>(j + 1), b[0], b[1]);
                double *dst = out + e.g[g].first - 1 + static_cast<size_t>(L) * 3 * N;
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < seg.ncoef; ++i) {
                        const double v = b[2 + static_cast<size_t>(c) * seg.ncoef + i];
                        dst[c * N + i] = part ? dst[c * N + i] - v : v;
                    }
            }
        }
    }
    return 0;
}

}  // namespace velkar::ephem

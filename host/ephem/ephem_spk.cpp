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

// The file record (record 1) of a DAF: byte offsets of its fields.
constexpr size_t DAF_ID_WORD = 0;         // "DAF/SPK " (or "NAIF/DAF" in older files)
constexpr size_t DAF_ND = 8;              // doubles per summary
constexpr size_t DAF_NI = 12;             // integers per summary
constexpr size_t DAF_INTERNAL_NAME = 16;  // 60 characters
constexpr size_t DAF_INTERNAL_NAME_LENGTH = 60;
constexpr size_t DAF_FIRST_SUMMARY = 76;  // FWARD: record of the first summary record
constexpr size_t DAF_BINARY_FORMAT = 88;  // "LTL-IEEE" or "BIG-IEEE"
constexpr size_t DAF_FTP_STRING = 699;    // the FTP validation string, 28 bytes
constexpr size_t DAF_FTP_LENGTH = 28;
// A summary record: words (doubles) NEXT, PREV, NSUM, then the summaries,
// each ND doubles and NI integers packed two a word (5 words for an SPK).
constexpr int64_t DAF_RECORD_WORDS = RECORD / 8;
constexpr int SUMMARY_NEXT = 0;
constexpr int SUMMARY_COUNT = 2;
constexpr int SUMMARY_FIRST = 3;
constexpr int SUMMARY_WORDS = 5;
constexpr int MAX_SUMMARIES = 25;
constexpr size_t SUMMARY_NAME_LENGTH = 40;
// SPK codes: the solar-system barycentre, the Earth-Moon barycentre, the
// Moon and the Earth; frame 1 is J2000.
constexpr int SPK_SSB = 0;
constexpr int SPK_EMB = 3;
constexpr int SPK_MOON = 301;
constexpr int SPK_EARTH = 399;
constexpr int SPK_FRAME_J2000 = 1;
constexpr int MOON_GROUP = 9;

const char *const BODY_NAMES[11] = {"Mercury barycentre (1)",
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

bool near(double a, double b, double scale) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, scale);
}

}  // namespace

int read_words(Ephem &e, int64_t first_word, int64_t count, double *out, std::string &msg) {
    if (int rc = read_at(e, (first_word - 1) * 8, out, static_cast<size_t>(count) * 8, msg))
        return rc;
    if (e.swap) swap_words(out, static_cast<size_t>(count));
    return 0;
}

int read_chebyshev_trailer(Ephem &e, SpkSegment &s, int index, std::string &msg) {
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

namespace {

// The segment of a list that covers [t0, t1] seconds, or null.
const SpkSegment *covering(const std::vector<SpkSegment> &v, double t0, double t1) {
    for (const SpkSegment &s : v)
        if (s.start_s <= t0 + 1e-3 && s.end_s >= t1 - 1e-3) return &s;
    return nullptr;
}

// The byte order from the file record: named by the binary format field,
// or in older files that name none, told by ND and NI (2 and 6).
int read_byte_order(Ephem &e, const unsigned char *r1, std::string &msg) {
    const bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    if (std::memcmp(r1 + DAF_BINARY_FORMAT, "LTL-IEEE", 8) == 0) {
        e.big_endian = false;
    } else if (std::memcmp(r1 + DAF_BINARY_FORMAT, "BIG-IEEE", 8) == 0) {
        e.big_endian = true;
    } else if (get_i32(r1 + DAF_ND, false) == 2 && get_i32(r1 + DAF_NI, false) == 6) {
        e.big_endian = host_big;
    } else if (get_i32(r1 + DAF_ND, true) == 2 && get_i32(r1 + DAF_NI, true) == 6) {
        e.big_endian = !host_big;
    } else {
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "unknown DAF binary format '%.8s'",
                    reinterpret_cast<const char *>(r1 + DAF_BINARY_FORMAT));
    }
    e.swap = e.big_endian != host_big;
    return 0;
}

// Record 1: the kind of file, its byte order, the summary sizes and the
// internal name (the title).
int read_file_record(Ephem &e, unsigned char *r1, std::string &msg) {
    if (e.file_size < 2 * RECORD)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %lld bytes, too short for a DAF file",
                    static_cast<long long>(e.file_size));
    if (int rc = read_at(e, 0, r1, RECORD, msg)) return rc;
    if (std::memcmp(r1 + DAF_ID_WORD, "DAF/SPK ", 8) != 0 &&
        std::memcmp(r1 + DAF_ID_WORD, "NAIF/DAF", 8) != 0)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "a DAF file but not an SPK (ID word '%.8s')",
                    reinterpret_cast<char *>(r1 + DAF_ID_WORD));
    if (int rc = read_byte_order(e, r1, msg)) return rc;
    if (std::memcmp(r1 + DAF_FTP_STRING, "FTPSTR:", 7) == 0 &&
        std::memcmp(r1 + DAF_FTP_STRING, FTP, DAF_FTP_LENGTH) != 0)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "damaged by a text-mode transfer (FTP validation string altered)");
    const int32_t nd = get_i32(r1 + DAF_ND, e.swap), ni = get_i32(r1 + DAF_NI, e.swap);
    if (nd != 2 || ni != 6)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "ND %d, NI %d: an SPK has 2 doubles and 6 integers per summary", nd, ni);
    std::string t(reinterpret_cast<char *>(r1 + DAF_INTERNAL_NAME), DAF_INTERNAL_NAME_LENGTH);
    for (char &c : t)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    t.erase(t.find_last_not_of(' ') + 1);
    e.title = "SPK: " + t;
    return 0;
}

// One summary: the segment's span (seconds past J2000), target, centre,
// frame, type and first and last words.
SpkSegment decode_summary(const Ephem &e, const double *s, int32_t &frame) {
    unsigned char ints[24];
    std::memcpy(ints, s + 2, 24);
    if (e.swap) swap_words(ints, 3);  // the words were swapped as doubles: undo, swap as ints
    SpkSegment g;
    g.start_s = s[0];
    g.end_s = s[1];
    g.target = get_i32(ints, e.swap);
    g.centre = get_i32(ints + 4, e.swap);
    frame = get_i32(ints + 8, e.swap);
    g.type = get_i32(ints + 12, e.swap);
    g.begin = get_i32(ints + 16, e.swap);
    g.end = get_i32(ints + 20, e.swap);
    return g;
}

// Checks a summary's span and addresses: a span forward in time, the
// segment's words inside the file.
int check_summary(Ephem &e, const SpkSegment &g, int index, std::string &msg) {
    const int64_t nwords = e.file_size / 8;
    if (!(std::isfinite(g.start_s) && std::isfinite(g.end_s) && g.start_s < g.end_s))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "segment %d: invalid time span", index);
    if (g.begin < 1 || g.end < g.begin || g.end > nwords)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment %d (target %d): addresses %lld to %lld outside the file's "
                    "%lld words",
                    index, g.target, static_cast<long long>(g.begin), static_cast<long long>(g.end),
                    static_cast<long long>(nwords));
    return 0;
}

// The name of summary i of the summary record rec: the record after it
// holds the names, 40 characters each (8 per double and per pair of
// integers of a summary), blank-padded.
std::string summary_name(const unsigned char *names, int i) {
    std::string t(reinterpret_cast<const char *>(names) + SUMMARY_NAME_LENGTH * i,
                  SUMMARY_NAME_LENGTH);
    for (char &c : t)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    t.erase(t.find_last_not_of(' ') + 1);
    t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
    return t;
}

// Keeps a segment the planetary loader reads (a body relative to the
// solar-system barycentre, or the Moon or the Earth relative to the
// Earth-Moon barycentre), with its trailer read.
int take_segment(Ephem &e, const SpkSummary &sum, std::vector<SpkSegment> &segs, std::string &msg) {
    SpkSegment g = sum.seg;
    const int32_t frame = sum.frame;
    const int index = sum.index;
    const bool wanted = (g.centre == SPK_SSB && g.target >= 1 && g.target <= 10) ||
                        (g.centre == SPK_EMB && (g.target == SPK_MOON || g.target == SPK_EARTH));
    if (!wanted) return 0;
    if (g.type != 2 && g.type != 3)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "segment %d (target %d, centre %d) has type %d; only Chebyshev "
                    "types 2 and 3 are read",
                    index, g.target, g.centre, g.type);
    if (frame != SPK_FRAME_J2000)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "segment %d (target %d) is in frame %d, not J2000 (1)", index, g.target, frame);
    if (int rc = read_chebyshev_trailer(e, g, index, msg)) return rc;
    segs.push_back(g);
    return 0;
}

// Reads summary record rec (checked to lie in the file), keeps its
// segments and sets next to the record of the next summary record (0 at
// the end of the chain).
int read_summary_record(Ephem &e, int64_t rec, int &index, const SummaryFn &take, int64_t &next,
                        std::string &msg) {
    const int64_t nrecords = e.file_size / RECORD;
    double d[DAF_RECORD_WORDS];
    if (int rc = read_words(e, (rec - 1) * DAF_RECORD_WORDS + 1, DAF_RECORD_WORDS, d, msg))
        return rc;
    const double nx = d[SUMMARY_NEXT], nsum = d[SUMMARY_COUNT];
    if (!(nx >= 0 && nx <= static_cast<double>(nrecords) && nx == std::floor(nx)))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "broken summary chain: record %lld points to %g, outside the file's "
                    "%lld records",
                    static_cast<long long>(rec), nx, static_cast<long long>(nrecords));
    if (!(nsum >= 0 && nsum <= MAX_SUMMARIES && nsum == std::floor(nsum)))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "summary record %lld claims %g summaries (at most 25 fit)",
                    static_cast<long long>(rec), nsum);
    unsigned char names[RECORD];
    std::memset(names, ' ', sizeof names);
    if (nsum > 0 && rec < nrecords)
        if (int rc = read_at(e, rec * RECORD, names, RECORD, msg)) return rc;
    for (int i = 0; i < static_cast<int>(nsum); ++i) {
        SpkSummary sum;
        sum.seg = decode_summary(e, d + SUMMARY_FIRST + SUMMARY_WORDS * i, sum.frame);
        sum.index = ++index;
        sum.name = summary_name(names, i);
        if (int rc = check_summary(e, sum.seg, sum.index, msg)) return rc;
        if (int rc = take(sum, msg)) return rc;
    }
    next = static_cast<int64_t>(nx);
    return 0;
}

// The summary chain from record first: each record once, within the file.
int read_summary_chain(Ephem &e, int64_t first, const SummaryFn &take, std::string &msg) {
    const int64_t nrecords = e.file_size / RECORD;
    std::set<int64_t> seen;
    int index = 0;
    for (int64_t rec = first; rec != 0;) {
        if (rec < 2 || rec > nrecords)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "broken summary chain: record %lld outside the file's %lld records",
                        static_cast<long long>(rec), static_cast<long long>(nrecords));
        if (!seen.insert(rec).second)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "broken summary chain: record %lld is reached twice",
                        static_cast<long long>(rec));
        if (int rc = read_summary_record(e, rec, index, take, rec, msg)) return rc;
    }
    return 0;
}

// The segments sorted into the DE groups (and the Earth's list); each
// group and the Earth must have one.
int sort_segments(Ephem &e, const std::vector<SpkSegment> &segs, std::string &msg) {
    for (const SpkSegment &s : segs) {
        if (s.target == SPK_EARTH) {
            e.spk_earth.push_back(s);
        } else {
            for (int k = 0; k <= 10; ++k)
                if (SPK_TARGET[k] == s.target) e.spk_group[k].push_back(s);
        }
    }
    for (int k = 0; k <= 10; ++k)
        if (e.spk_group[k].empty())
            return fail(
                msg, VELKAR_EPHEM_E_FORMAT, e, "no segment for the %s relative to %s",
                BODY_NAMES[k],
                k == MOON_GROUP ? "the Earth-Moon barycentre" : "the solar-system barycentre");
    if (e.spk_earth.empty())
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "no segment for the Earth (399) relative to the Earth-Moon barycentre");
    return 0;
}

// The span [lo, hi] seconds covered by group k's segments (for the Moon,
// also by the Earth's), which must share one interval and (but for the
// Moon, assembled from two bodies) one degree.
int group_span(Ephem &e, int k, double &lo, double &hi, std::string &msg) {
    const SpkSegment &f = e.spk_group[k].front();
    lo = 1e300;
    hi = -1e300;
    std::vector<const SpkSegment *> all;
    for (const SpkSegment &s : e.spk_group[k]) all.push_back(&s);
    if (k == MOON_GROUP)
        for (const SpkSegment &s : e.spk_earth) all.push_back(&s);
    for (const SpkSegment *s : all) {
        if (!near(s->intlen, f.intlen, f.intlen) || (k != MOON_GROUP && s->ncoef != f.ncoef))
            return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                        "the segments of the %s differ in interval or degree", BODY_NAMES[k]);
        lo = std::min(lo, s->start_s);
        hi = std::max(hi, s->end_s);
    }
    if (k == MOON_GROUP) {
        double elo = 1e300, ehi = -1e300;
        for (const SpkSegment &s : e.spk_earth) {
            elo = std::min(elo, s.start_s);
            ehi = std::max(ehi, s.end_s);
        }
        lo = std::max(lo, elo);
        hi = std::min(hi, ehi);
    }
    return 0;
}

// The record length (the longest interval) and the span [t0, t1] seconds
// all bodies share, which must hold at least one record.
int common_span(Ephem &e, double &step_s, double &t0, double &t1, std::string &msg) {
    step_s = 0.0;
    t0 = -1e300;
    t1 = 1e300;
    for (int k = 0; k <= 10; ++k) {
        double lo, hi;
        if (int rc = group_span(e, k, lo, hi, msg)) return rc;
        step_s = std::max(step_s, e.spk_group[k].front().intlen);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
    }
    if (!(t1 - t0 >= step_s))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the bodies' segments share no whole interval of %g days", step_s / DAY);
    return 0;
}

// Group k's segment records as sub-intervals of the step_s-second records
// from t0: its interval must divide the record, and every segment's
// records must line up with the grid.  Sets the number of sub-intervals.
int fit_group_to_grid(Ephem &e, int k, double step_s, double t0, int32_t &subintervals,
                      std::string &msg) {
    const SpkSegment &f = e.spk_group[k].front();
    const double q = step_s / f.intlen;
    if (!(q >= 1.0 && q <= 1024.0))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the %s's interval of %g days gives %g sub-intervals per record", BODY_NAMES[k],
                    f.intlen / DAY, q);
    if (!near(q, std::round(q), q))
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "the %s's interval of %g days does not divide %g days", BODY_NAMES[k],
                    f.intlen / DAY, step_s / DAY);
    for (int pass = 0; pass < 2; ++pass)
        for (const SpkSegment &s : pass ? e.spk_earth : e.spk_group[k]) {
            if (pass && k != MOON_GROUP) break;
            const double a = (s.init - t0) / s.intlen;
            if (!near(a, std::round(a), std::fabs(a)))
                return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                            "the records of segment for target %d do not line up with the "
                            "%g-day records",
                            s.target, step_s / DAY);
        }
    subintervals = static_cast<int32_t>(std::round(q));
    return 0;
}

// The assembled record: each group's place (after the two dates), its
// coefficients (for the Moon the larger of the Moon's and the Earth's) and
// sub-intervals, then the record grid and the span.
int lay_out_records(Ephem &e, double step_s, double t0, double t1, std::string &msg) {
    int ncoef9 = 0;
    for (const SpkSegment &s : e.spk_group[MOON_GROUP]) ncoef9 = std::max(ncoef9, s.ncoef);
    for (const SpkSegment &s : e.spk_earth) ncoef9 = std::max(ncoef9, s.ncoef);
    int32_t pos = 3;
    for (int k = 0; k <= 10; ++k) {
        int32_t subintervals = 0;
        if (int rc = fit_group_to_grid(e, k, step_s, t0, subintervals, msg)) return rc;
        e.g[k].first = pos;
        e.g[k].n = k == MOON_GROUP ? ncoef9 : e.spk_group[k].front().ncoef;
        e.g[k].s = subintervals;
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
    return 0;
}

// EMRAT from the first Moon and Earth records: the Moon relative to the
// Earth-Moon barycentre is -EMRAT times the Earth's, so the ratio is the
// least-squares fit of one set of coefficients to the other.
int estimate_emrat(Ephem &e, std::string &msg) {
    const SpkSegment &m = e.spk_group[MOON_GROUP].front();
    const SpkSegment *ea = covering(e.spk_earth, m.start_s, m.start_s + m.intlen);
    if (!ea) ea = &e.spk_earth.front();
    const double tm = std::max(m.start_s, ea->start_s);
    const int64_t jm = whole_to_int64(std::floor((tm - m.init) / m.intlen + 1e-9), -1);
    const int64_t je = whole_to_int64(std::floor((tm - ea->init) / ea->intlen + 1e-9), -1);
    std::vector<double> a(static_cast<size_t>(m.rsize)), b(static_cast<size_t>(ea->rsize));
    if (jm < 0 || jm >= m.nrec || je < 0 || je >= ea->nrec)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "the Moon and Earth segments do not overlap");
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
    return 0;
}

// Reads the record of segment seg that starts at a seconds past J2000
// into b, checking its MID and RADIUS against the segment's directory.
int read_segment_record(Ephem &e, const SpkSegment &seg, double a, std::vector<double> &b,
                        std::string &msg) {
    const double q = (a - seg.init) / seg.intlen;
    const int64_t j = whole_to_int64(std::round(q), -1);
    if (j < 0 || j >= seg.nrec)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "segment of target %d has no record for JD %.9g",
                    seg.target, J2000 + a / DAY);
    b.resize(static_cast<size_t>(seg.rsize));
    if (int rc = read_words(e, seg.begin + j * seg.rsize, seg.rsize, b.data(), msg)) return rc;
    const double mid = seg.init + (static_cast<double>(j) + 0.5) * seg.intlen;
    if (!near(b[0], mid, std::fabs(mid)) || !near(b[1], seg.intlen / 2, seg.intlen))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment of target %d, record %lld: MID %.9g RADIUS %.9g do not "
                    "match its directory",
                    seg.target, static_cast<long long>(j + 1), b[0], b[1]);
    return 0;
}

// The three components' coefficients of segment record b into dst (n
// coefficients a component), or subtracted from what dst holds.
void put_coefficients(const SpkSegment &seg, const std::vector<double> &b, int n, bool subtract,
                      double *dst) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < seg.ncoef; ++i) {
            const double v = b[2 + static_cast<size_t>(c) * seg.ncoef + i];
            dst[c * n + i] = subtract ? dst[c * n + i] - v : v;
        }
}

}  // namespace

int walk_spk_summaries(Ephem &e, const SummaryFn &take, std::string &msg) {
    unsigned char r1[RECORD];
    if (int rc = read_file_record(e, r1, msg)) return rc;
    return read_summary_chain(e, get_i32(r1 + DAF_FIRST_SUMMARY, e.swap), take, msg);
}

int open_spk(Ephem &e, std::string &msg) {
    std::vector<SpkSegment> segs;
    if (int rc = walk_spk_summaries(
            e, [&](const SpkSummary &sum, std::string &m) { return take_segment(e, sum, segs, m); },
            msg))
        return rc;
    if (int rc = sort_segments(e, segs, msg)) return rc;
    double step_s, t0, t1;
    if (int rc = common_span(e, step_s, t0, t1, msg)) return rc;
    if (int rc = lay_out_records(e, step_s, t0, t1, msg)) return rc;
    if (int rc = estimate_emrat(e, msg)) return rc;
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
        const SpkSegment *earth = g == MOON_GROUP ? covering(e.spk_earth, t0, t1) : nullptr;
        if (!s || (g == MOON_GROUP && !earth))
            return fail(msg, VELKAR_EPHEM_E_RANGE, e,
                        "no segment of target %d covers record %lld (JD %.9g)",
                        s ? SPK_EARTH : (g == MOON_GROUP ? SPK_MOON : g + 1),
                        static_cast<long long>(k + 1), out[0]);
        // The geocentric Moon: the Moon's coefficients less the Earth's,
        // both relative to the Earth-Moon barycentre.
        const int parts = g == MOON_GROUP ? 2 : 1;
        const int N = e.g[g].n;
        for (int L = 0; L < e.g[g].s; ++L) {
            const double a = t0 + L * s->intlen;
            double *dst = out + e.g[g].first - 1 + static_cast<size_t>(L) * 3 * N;
            for (int part = 0; part < parts; ++part) {
                const SpkSegment &seg = part ? *earth : *s;
                std::vector<double> &b = part ? buf2 : buf;
                if (int rc = read_segment_record(e, seg, a, b, msg)) return rc;
                put_coefficients(seg, b, N, part != 0, dst);
            }
        }
    }
    return 0;
}

}  // namespace velkar::ephem

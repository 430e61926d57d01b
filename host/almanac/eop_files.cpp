// Earth orientation series: the IERS EOP C04 and finals2000A files, read
// into daily UT1 - TAI, polar motion and celestial-pole offsets, and the
// orientation of any date from them (interpolated inside the data; past
// it and before it, see delta_t.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "almanac_context.h"
#include "host_decimal.h"
#include "host_files.h"

using velkar::almanac::put_msg;

namespace velkar::almanac {

namespace {

// The values one line of a file gives for a day.
struct EopLine {
    double mjd = 0.0, x = 0.0, y = 0.0, dut1 = 0.0, dx = 0.0, dy = 0.0;
    bool has_cel = false;  // false: no dX, dY on this line
};

bool parse_num(const std::string &s, double &v) {
    const char *p = s.c_str();
    while (*p == ' ') ++p;
    if (!*p) return false;
    char *end = nullptr;
    v = host::strtod_short(p, &end);
    while (*end == ' ' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0' && std::isfinite(v);
}

bool is_data_flag(char c) { return c == 'I' || c == 'P'; }  // IERS: final or predicted

bool blank_from(const std::string &l, size_t from, size_t to = std::string::npos) {
    if (from >= l.size()) return true;
    const size_t n = std::min(l.size(), to) - from;
    return l.find_first_not_of(" \r", from) >= from + n;
}

// What a finals2000A line is.
enum class Finals { NOT_FINALS, DATA, NO_VALUES, BAD };

// finals2000A: fixed columns (1-based) 8-15 MJD, 17 pole flag, 19-27 x,
// 38-46 y, 58 UT1 flag, 59-68 UT1-UTC, 96 nutation flag, 98-106 dX and
// 117-125 dY (milliarcseconds; Bulletin A values).  The Bulletin B columns
// after 125 are not read.  A line past the predictions has its date and
// MJD and no values; a prediction line may stop before the nutation (its
// day keeps the last dX, dY).  why is set for BAD.
Finals finals_line(const std::string &l, EopLine &d, const char *&why) {
    d.has_cel = false;
    if (l.size() < 15 || l[12] != '.' || !parse_num(l.substr(7, 8), d.mjd))
        return Finals::NOT_FINALS;
    if (blank_from(l, 15)) return Finals::NO_VALUES;
    why = "malformed finals2000A line";
    if (!is_data_flag(l[16])) {
        why = "no pole flag (I or P) in column 17";
        return Finals::BAD;
    }
    const char *const SHORT = "short finals2000A line (the values end before column 68)";
    if (l.size() < 46) {
        why = SHORT;
        return Finals::BAD;
    }
    if (!parse_num(l.substr(18, 9), d.x) || !parse_num(l.substr(37, 9), d.y)) return Finals::BAD;
    if (blank_from(l, 57, 68)) return Finals::NO_VALUES;  // the pole without UT1
    if (l.size() < 68) {
        why = SHORT;
        return Finals::BAD;
    }
    if (!is_data_flag(l[57]) || !parse_num(l.substr(58, 10), d.dut1)) return Finals::BAD;
    if (l.size() > 95 && is_data_flag(l[95])) {
        if (l.size() < 125 || !parse_num(l.substr(97, 9), d.dx) ||
            !parse_num(l.substr(116, 9), d.dy))
            return Finals::BAD;
        d.dx /= 1000.0;
        d.dy /= 1000.0;
        d.has_cel = true;
    } else if (!blank_from(l, 95, 125)) {
        return Finals::BAD;  // nutation values without their flag
    }
    return Finals::DATA;
}

bool field_end(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r'; }

// The number of the field at p (not blank), its value in v and whether it
// has a decimal point; one past it, or nullptr when it is not a number.
// The short form [-]digits[.digits] is read in the one pass that finds
// the field's end (host_decimal.h: the value strtod gives), anything else
// by strtod.
const char *read_field(const char *p, double &v, bool &dot) {
    const char *const start = p;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    for (; static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    bool short_form = digits > 0;
    dot = *p == '.';
    if (dot) {
        const char *const frac = ++p;
        for (; static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
            m = m * 10 + static_cast<unsigned>(*p - '0');
        decimals = static_cast<int>(p - frac);
        short_form = short_form && decimals > 0;
    }
    if (short_form && digits <= host::SHORT_DECIMAL_DIGITS && field_end(*p)) {
        v = host::short_decimal_value(m, decimals, negative);
        return p;
    }
    const char *q = p;
    while (!field_end(*q)) ++q;
    char *end = nullptr;
    v = std::strtod(start, &end);
    if (end != q) return nullptr;
    dot = std::memchr(start, '.', static_cast<size_t>(q - start)) != nullptr;
    return q;
}

// Splits a line into at most `cap` numbers separated by blanks; false when
// a field is not a number.  has_dot tells which fields carry a decimal
// point (the year and an hour column do not).
bool split_numbers(const std::string &l, double *v, bool *has_dot, int cap, int &n) {
    n = 0;
    const char *p = l.c_str();
    while (n < cap) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == '\r' || *p == '\n') break;
        p = read_field(p, v[n], has_dot[n]);
        if (!p || !std::isfinite(v[n])) return false;
        ++n;
    }
    return true;
}

// EOP C04 lines: "YYYY MM DD MJD x y UT1-UTC LOD dX dY ..." (the 14
// series) or "YYYY MM DD HH MJD x y UT1-UTC dX dY ..." (the 20 series);
// dX, dY in arcseconds in both.
bool c04_line(const std::string &l, EopLine &d) {
    constexpr int FIELDS = 12;
    double v[FIELDS];
    bool has_dot[FIELDS];
    int n = 0;
    if (!split_numbers(l, v, has_dot, FIELDS, n) || n < 7) return false;
    const double yr = v[0], mo = v[1], dom = v[2];
    if (has_dot[0] || yr < 1900 || yr > 2300 || mo < 1 || mo > 12 || dom < 1 || dom > 31)
        return false;
    const bool series20 = n >= 8 && !has_dot[3] && v[4] > 10000;  // an hour column
    const int k = series20 ? 4 : 3;
    d.mjd = v[k];
    d.x = v[k + 1];
    d.y = v[k + 2];
    d.dut1 = v[k + 3];
    const int kx = series20 ? k + 4 : k + 5;  // the 14 series has LOD before dX
    if (n < kx + 2) return false;             // every C04 line has dX, dY
    d.has_cel = true;
    d.dx = v[kx];
    d.dy = v[kx + 1];
    const double want =
        julian_date(static_cast<short>(yr), static_cast<short>(mo), static_cast<short>(dom), 0.0) -
        MJD_ZERO;
    return std::fabs(want - d.mjd) < 0.01;
}

bool blank(const std::string &line) { return line.find_first_not_of(" \r") == std::string::npos; }

// Physical bounds on the values of a day: UT1 - UTC is kept within 0.9 s
// by the leap seconds since 1972 (before, UTC followed UT2 within about
// 0.1 s; 5 s only catches garbage); the pole wanders within about 0.6";
// the celestial-pole offsets to the IAU 2006/2000A model stay within a
// few milliarcseconds.  A day's UT1 - TAI moves by the length-of-day
// excess, a few milliseconds; a jump of half a second is a leap second
// that the leap-second table does not know.
constexpr double MAX_DUT1_LEAP_ERA = 1.0, MAX_DUT1_BEFORE = 5.0;  // s
constexpr double MAX_POLE = 1.0;                                  // arcsec
constexpr double MAX_CEL_POLE = 0.010;                            // arcsec
constexpr double MAX_DAILY_UT1_STEP = 0.5;                        // s
constexpr double MJD_1972 = JD_1972 - MJD_ZERO;

// The reading of one EOP text: the days so far, the form, and where the
// values ended (finals2000A lines past the predictions).
struct EopReader {
    const velkar_almanac &a;
    std::vector<EopDay> days;
    int form = VELKAR_EOP_NONE;
    int ended_at = 0;  // the line where the values ended, or 0
    std::string detail;

    explicit EopReader(const velkar_almanac &alm) : a(alm) {}

    // One line; nullptr or why it is refused.
    const char *line(const std::string &l, int lineno) {
        EopLine d;
        const char *why = nullptr;
        if (form != VELKAR_EOP_C04) {
            const Finals f = finals_line(l, d, why);
            if (f != Finals::NOT_FINALS) form = VELKAR_EOP_FINALS2000A;
            if (f == Finals::BAD) return why;
            if (f == Finals::NO_VALUES) {
                if (!ended_at) ended_at = lineno;
                return nullptr;
            }
            if (f == Finals::DATA) return ended_at ? after_end() : day(d);
        }
        if (form != VELKAR_EOP_FINALS2000A && c04_line(l, d)) {
            form = VELKAR_EOP_C04;
            return day(d);
        }
        // Header text before the data; once the form is known, only blank
        // lines (and for C04 comments) may come between data lines.
        if (form == VELKAR_EOP_FINALS2000A && !blank(l)) return "not a finals2000A line";
        if (form == VELKAR_EOP_C04 && !l.empty() && l[0] != '#' && !blank(l))
            return "not an EOP C04 line";
        return nullptr;
    }

    const char *after_end() {
        detail = "values after the end of the data at line " + std::to_string(ended_at) +
                 " (a line without values there)";
        return detail.c_str();
    }

    const char *day(EopLine &d) {
        if (const char *f = day_fault(d)) return f;
        if (!d.has_cel && !days.empty()) {  // a day without dX, dY holds the last given
            d.dx = days.back().dx;
            d.dy = days.back().dy;
        }
        const double dat = tai_minus_utc(a, d.mjd + MJD_ZERO);
        if (!std::isfinite(dat)) return nullptr;  // before UTC began
        const double ut1_tai = d.dut1 - dat;
        if (!days.empty() &&
            !(std::fabs(ut1_tai - days.back().ut1_minus_tai) < MAX_DAILY_UT1_STEP)) {
            detail =
                "UT1-UTC jumps by about a second from the day before, where the leap-second "
                "table has no leap second (the table is older than the file, or the file "
                "is damaged)";
            return detail.c_str();
        }
        days.push_back({d.mjd, ut1_tai, d.x, d.y, d.dx, d.dy});
        return nullptr;
    }

    // Why a day cannot follow the days read so far, or nullptr.
    const char *day_fault(const EopLine &d) {
        if (d.mjd != std::floor(d.mjd)) return "the MJD is not a whole day (0h UTC)";
        if (!days.empty() && d.mjd != days.back().mjd + 1.0) {
            const double prev = days.back().mjd;
            if (!(d.mjd > prev)) return "days out of order";
            detail = "days missing: MJD " + std::to_string(static_cast<long long>(d.mjd)) +
                     " follows MJD " + std::to_string(static_cast<long long>(prev)) +
                     " (the days must follow one another)";
            return detail.c_str();
        }
        const double max_dut1 = d.mjd >= MJD_1972 ? MAX_DUT1_LEAP_ERA : MAX_DUT1_BEFORE;
        if (!(std::fabs(d.dut1) < max_dut1)) {
            detail = "UT1-UTC " + number(d.dut1) + " s is beyond +-" + number(max_dut1) + " s";
            return detail.c_str();
        }
        if (!(std::fabs(d.x) < MAX_POLE && std::fabs(d.y) < MAX_POLE)) {
            detail =
                "the pole (" + number(d.x) + ", " + number(d.y) + ") arcsec is beyond +-1 arcsec";
            return detail.c_str();
        }
        if (!(std::fabs(d.dx) < MAX_CEL_POLE && std::fabs(d.dy) < MAX_CEL_POLE)) {
            detail = "the celestial-pole offsets (" + number(d.dx * 1000) + ", " +
                     number(d.dy * 1000) + ") mas are beyond +-10 mas";
            return detail.c_str();
        }
        return nullptr;
    }

    static std::string number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.7g", v);
        return buf;
    }
};

// The orientation between two daily values, linearly interpolated.
Orientation interpolated(const velkar_almanac &a, double mjd_utc) {
    const std::vector<EopDay> &e = a.eop;
    auto it = std::upper_bound(e.begin(), e.end(), mjd_utc,
                               [](double v, const EopDay &d) { return v < d.mjd; });
    size_t i = static_cast<size_t>(it - e.begin());
    if (i >= e.size()) i = e.size() - 1;
    if (i == 0) i = 1;
    const EopDay &d0 = e.size() > 1 ? e[i - 1] : e[0];
    const EopDay &d1 = e.size() > 1 ? e[i] : e[0];
    const double f = d1.mjd > d0.mjd ? (mjd_utc - d0.mjd) / (d1.mjd - d0.mjd) : 0.0;
    const double ut1_tai = d0.ut1_minus_tai + f * (d1.ut1_minus_tai - d0.ut1_minus_tai);
    Orientation o;
    o.pole_x = d0.x + f * (d1.x - d0.x);
    o.pole_y = d0.y + f * (d1.y - d0.y);
    o.cel_dx = d0.dx + f * (d1.dx - d0.dx);
    o.cel_dy = d0.dy + f * (d1.dy - d0.dy);
    o.dut1 = ut1_tai + tai_minus_utc(a, mjd_utc + MJD_ZERO);
    o.source = o.dut1_source = VELKAR_EOP_FROM_DATA;
    return o;
}

}  // namespace

namespace {

// An EOP text read a piece at a time: the lines handed so far, and the
// first fault met.
struct EopText {
    EopReader r;
    int lineno = 0;
    std::string line;
    std::string fault;

    explicit EopText(velkar_almanac &a) : r(a) {}

    // The lines of [p, end), the last of them ending at end; false at the
    // first line refused, with fault naming it.
    bool lines(const char *p, const char *end, const std::string &name) {
        while (p < end) {
            const char *nl =
                static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char *e = nl ? nl : end;
            ++lineno;
            line.assign(p, e);
            const char *why = line.find('\0') != std::string::npos ? "a NUL byte (not a text file)"
                                                                   : r.line(line, lineno);
            if (why) {
                fault = name + ":" + std::to_string(lineno) + ": " + why;
                return false;
            }
            p = nl ? nl + 1 : end;
        }
        return true;
    }

    int finish(const std::string &name, velkar_almanac &a, std::string &err) {
        if (r.days.empty()) {
            err = name +
                  ": no Earth orientation data (expected the IERS EOP C04 or finals2000A form)";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        a.eop = std::move(r.days);
        a.eop_format = r.form;
        a.eop_path = name;
        return 0;
    }
};

}  // namespace

int parse_eop_text(const char *data, size_t size, const std::string &name, velkar_almanac &a,
                   std::string &err) {
    EopText t(a);
    // A day's line is 155 bytes or more in both forms: room for every day
    // at once, rather than growing a day at a time.
    t.r.days.reserve(size / 80 + 1);
    if (!t.lines(data, data + size, name)) {
        err = t.fault;
        return VELKAR_ALMANAC_E_FORMAT;
    }
    return t.finish(name, a, err);
}

int read_eop_file(const std::string &path, velkar_almanac &a, std::string &err) {
    EopText t(a);
    // Read through a small buffer, a piece of lines at a time: the file
    // (3.5 MB for the C04 series) is never held whole.
    const bool ok = velkar::host::read_regular_lines(
        path, MAX_TIME_DATA_BYTES,
        [&](const char *b, const char *e, int64_t size) {
            if (t.lineno == 0) t.r.days.reserve(static_cast<size_t>(size) / 80 + 1);
            return t.lines(b, e, path);
        },
        err);
    if (!ok && !t.fault.empty()) {
        err = t.fault;
        return VELKAR_ALMANAC_E_FORMAT;
    }
    if (!ok) {
        err = "Earth orientation file " + err;
        return VELKAR_ALMANAC_E_IO;
    }
    return t.finish(path, a, err);
}

Orientation orientation_at(const velkar_almanac &a, double mjd_utc) {
    const std::vector<EopDay> &e = a.eop;
    if (!e.empty() && mjd_utc >= e.front().mjd && mjd_utc <= e.back().mjd)
        return interpolated(a, mjd_utc);
    if (!e.empty() && mjd_utc > e.back().mjd) return predicted(a, mjd_utc);
    return without_data(a, mjd_utc);
}

}  // namespace velkar::almanac

extern "C" {

int velkar_almanac_eop(const velkar_almanac *a, double mjd_utc, double *dut1, double *px,
                       double *py, int *source) {
    if (!a || !dut1 || !px || !py || !source || !std::isfinite(mjd_utc))
        return VELKAR_ALMANAC_E_ARGUMENT;
    const velkar::almanac::Orientation o = velkar::almanac::orientation_at(*a, mjd_utc);
    *dut1 = o.dut1;
    *px = o.pole_x;
    *py = o.pole_y;
    *source = o.dut1_source;
    return 0;
}

int velkar_almanac_cel_pole(const velkar_almanac *a, double mjd_utc, double *dx, double *dy,
                            int *source) {
    if (!a || !dx || !dy || !source || !std::isfinite(mjd_utc)) return VELKAR_ALMANAC_E_ARGUMENT;
    const velkar::almanac::Orientation o = velkar::almanac::orientation_at(*a, mjd_utc);
    *dx = o.cel_dx;
    *dy = o.cel_dy;
    *source = o.source;
    return 0;
}

}  // extern "C"

// Earth orientation series: the IERS EOP C04 and finals2000A files, read
// into daily UT1 - TAI, polar motion and celestial-pole offsets, and the
// orientation of any date from them (interpolated inside the data; past
// it and before it, see delta_t.cpp).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "almanac_context.h"

using velkar::almanac::put_msg;

namespace velkar::almanac {

namespace {

// The values one line of a file gives for a day.
struct EopLine {
    double mjd = 0.0, x = 0.0, y = 0.0, dut1 = 0.0, dx = 0.0, dy = 0.0;
    bool has_ut1 = true;   // false: a finals2000A day past the predictions
    bool has_cel = false;  // false: no dX, dY on this line
};

bool parse_num(const std::string &s, double &v) {
    const char *p = s.c_str();
    while (*p == ' ') ++p;
    if (!*p) return false;
    char *end = nullptr;
    v = std::strtod(p, &end);
    while (*end == ' ' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0' && std::isfinite(v);
}

bool is_data_flag(char c) { return c == 'I' || c == 'P'; }  // IERS: final or predicted

// finals2000A: fixed columns (1-based) 8-15 MJD, 17 pole flag, 19-27 x,
// 38-46 y, 58 UT1 flag, 59-68 UT1-UTC, 96 nutation flag, 98-106 dX and
// 117-125 dY (milliarcseconds; Bulletin A values).
bool finals_line(const std::string &l, EopLine &d) {
    d.has_cel = false;
    if (l.size() < 15 || l[12] != '.' || !parse_num(l.substr(7, 8), d.mjd)) return false;
    if (l.size() < 68 || !is_data_flag(l[16])) {
        d.has_ut1 = false;  // a day without values: the end of the predictions
        return true;
    }
    d.has_ut1 = is_data_flag(l[57]);
    if (!parse_num(l.substr(18, 9), d.x) || !parse_num(l.substr(37, 9), d.y)) return false;
    if (d.has_ut1 && !parse_num(l.substr(58, 10), d.dut1)) return false;
    if (l.size() >= 125 && is_data_flag(l[95])) {
        if (!parse_num(l.substr(97, 9), d.dx) || !parse_num(l.substr(116, 9), d.dy)) return false;
        d.dx /= 1000.0;
        d.dy /= 1000.0;
        d.has_cel = true;
    }
    return true;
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
        char *end = nullptr;
        v[n] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[n]) ||
            (*end && *end != ' ' && *end != '\t' && *end != '\r'))
            return false;
        has_dot[n] = std::memchr(p, '.', static_cast<size_t>(end - p)) != nullptr;
        p = end;
        ++n;
    }
    return true;
}

// EOP C04 lines: "YYYY MM DD MJD x y UT1-UTC LOD dX dY ..." (the 14
// series) or "YYYY MM DD HH MJD x y UT1-UTC dX dY ..." (the 20 series);
// dX, dY in arcseconds in both.  A line that stops before them has none.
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
    d.has_cel = n > kx + 1;
    d.dx = d.has_cel ? v[kx] : 0.0;
    d.dy = d.has_cel ? v[kx + 1] : 0.0;
    const double want =
        julian_date(static_cast<short>(yr), static_cast<short>(mo), static_cast<short>(dom), 0.0) -
        MJD_ZERO;
    return std::fabs(want - d.mjd) < 0.01;
}

bool blank(const std::string &line) { return line.find_first_not_of(" \r") == std::string::npos; }

// What a line is, given the form the file has shown so far.
enum class LineKind { DATA, END, SKIP, BAD };

LineKind classify(const std::string &line, int &form, EopLine &d) {
    if (form != VELKAR_EOP_C04 && finals_line(line, d)) {
        form = VELKAR_EOP_FINALS2000A;
        return d.has_ut1 ? LineKind::DATA : LineKind::END;  // the predictions end here
    }
    if (form != VELKAR_EOP_FINALS2000A && c04_line(line, d)) {
        form = VELKAR_EOP_C04;
        return LineKind::DATA;
    }
    // Header text before the data; once the form is known, only blank
    // lines (and for C04 comments) may come between data lines.
    if (form == VELKAR_EOP_FINALS2000A && !blank(line)) return LineKind::BAD;
    if (form == VELKAR_EOP_C04 && !line.empty() && line[0] != '#' && !blank(line))
        return LineKind::BAD;
    return LineKind::SKIP;
}

// Why a day cannot follow the days read so far, or nullptr.
const char *day_fault(const std::vector<EopDay> &days, const EopLine &d) {
    if (!days.empty() && !(d.mjd > days.back().mjd)) return "days out of order";
    if (std::fabs(d.dut1) > 5 || std::fabs(d.x) > 5 || std::fabs(d.y) > 5 || std::fabs(d.dx) > 1 ||
        std::fabs(d.dy) > 1)
        return "implausible value (|UT1-UTC| or pole > 5, or celestial-pole offset > 1 arcsec)";
    return nullptr;
}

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

int read_eop_file(const std::string &path, velkar_almanac &a, std::string &err) {
    std::ifstream in(path);
    if (!in) {
        const int error = errno;
        err = path + ": cannot open the Earth orientation file (" +
              velkar::host::system_error(error) + ")";
        return VELKAR_ALMANAC_E_IO;
    }
    std::vector<EopDay> days;
    int form = VELKAR_EOP_NONE;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        EopLine d;
        const LineKind kind = classify(line, form, d);
        if (kind == LineKind::END) break;
        if (kind == LineKind::SKIP) continue;
        const char *fault =
            kind == LineKind::BAD
                ? (form == VELKAR_EOP_C04 ? "not an EOP C04 line" : "not a finals2000A line")
                : day_fault(days, d);
        if (fault) {
            err = path + ":" + std::to_string(lineno) + ": " + fault;
            return VELKAR_ALMANAC_E_FORMAT;
        }
        if (!d.has_cel && !days.empty()) {  // a day without dX, dY holds the last given
            d.dx = days.back().dx;
            d.dy = days.back().dy;
        }
        const double dat = tai_minus_utc(a, d.mjd + MJD_ZERO);
        if (!std::isfinite(dat)) continue;  // before UTC began
        days.push_back({d.mjd, d.dut1 - dat, d.x, d.y, d.dx, d.dy});
    }
    if (days.empty()) {
        err = path + ": no Earth orientation data (expected the IERS EOP C04 or finals2000A form)";
        return VELKAR_ALMANAC_E_FORMAT;
    }
    a.eop = std::move(days);
    a.eop_format = form;
    a.eop_path = path;
    return 0;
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

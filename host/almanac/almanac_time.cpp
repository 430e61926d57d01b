// Time scales and Earth orientation: the leap-second table, the Earth
// orientation series and the Delta T model, and instants in every scale.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "almanac_internal.h"

namespace almanac {

// Truncates the message to fit and terminates it, so a 5-byte buffer given "expiry" holds "expi".
// A null or zero-sized buffer is ignored, which lets callers pass their msg arguments on without
// checking them. The entry points that take a msg call this with an empty string first, so text
// left from an earlier call is not taken for a new one.
void put_msg(const std::string &m, char *msg, size_t msg_size) {
    if (!msg || msg_size == 0) return;
    size_t n = std::min(m.size(), msg_size - 1);
    std::memcpy(msg, m.data(), n);
    msg[n] = '\0';
}

// stat follows symbolic links, so a link to a regular file counts as one; a directory or a device
// does not.
bool file_exists(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Asks the dynamic loader which loaded module contains this very function and cuts the path after
// its last slash. The slash is kept because data_file appends a relative path directly. An empty
// result means the location is unknown, or that the loader gave a name without a directory.
std::string library_dir() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&library_dir), &info) == 0 || !info.dli_fname)
        return std::string();
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

}  // namespace almanac

using almanac::put_msg;

namespace {

constexpr double kMjdZero = 2400000.5;
constexpr double kNtpEpochJd = 2415020.5;  // 1900-01-01 0h
// In seconds, so it is divided by 86400 wherever it is added to a Julian date.
constexpr double kTtMinusTai = 32.184;
constexpr double kJd1972 = 2441317.5;  // 1972-01-01 0h UTC
constexpr double kJd1961 = 2437300.5;  // 1961-01-01 0h UTC

// The leap seconds since 1972-01-01 (TAI - UTC = 10 s from then on): the
// first day of each new offset.  Built-in copy of the IERS table for when
// no leap-seconds.list file can be read; its expiry is that of the
// Bulletin C it follows (the table stays valid until at least then).
const short kLeapDates[][2] = {{1972, 1}, {1972, 7}, {1973, 1}, {1974, 1}, {1975, 1}, {1976, 1},
                               {1977, 1}, {1978, 1}, {1979, 1}, {1980, 1}, {1981, 7}, {1982, 7},
                               {1983, 7}, {1985, 7}, {1988, 1}, {1990, 1}, {1991, 1}, {1992, 7},
                               {1993, 7}, {1994, 7}, {1996, 1}, {1997, 7}, {1999, 1}, {2006, 1},
                               {2009, 1}, {2012, 7}, {2015, 7}, {2017, 1}};
constexpr double kBuiltinExpiryNtp = 4023129600.0;   // 2027-06-28
constexpr double kBuiltinUpdatedNtp = 3992312697.0;  // 2026-07-06 (file version)

// UTC from 1961 to 1972: TAI - UTC = base + (MJD - mjd_ref) * rate seconds,
// the offsets and drift rates published by the BIH for that era.
struct RubberStep {
    double jd, base, mjd_ref, rate;
};
// The steps must stay in ascending jd, because offset_at keeps the last one that has begun. On MJD
// 37512 the offset falls from 1.422818 + 212 * 0.001296 = 1.697570 s to 1.372818 + 0.274752 =
// 1.647570 s, a step of -0.05 s.
const RubberStep kRubber[] = {
    {2437300.5, 1.4228180, 37300.0, 0.001296},  {2437512.5, 1.3728180, 37300.0, 0.001296},
    {2437665.5, 1.8458580, 37665.0, 0.0011232}, {2438334.5, 1.9458580, 37665.0, 0.0011232},
    {2438395.5, 3.2401300, 38761.0, 0.001296},  {2438486.5, 3.3401300, 38761.0, 0.001296},
    {2438639.5, 3.4401300, 38761.0, 0.001296},  {2438761.5, 3.5401300, 38761.0, 0.001296},
    {2438820.5, 3.6401300, 38761.0, 0.001296},  {2438942.5, 3.7401300, 38761.0, 0.001296},
    {2439004.5, 3.8401300, 38761.0, 0.001296},  {2439126.5, 4.3131700, 39126.0, 0.002592},
    {2439887.5, 4.2131700, 39126.0, 0.002592}};

// Julian dates turn over at noon, so 0h falls on a half: 2441318.2 gives 2441317.5.
double day_start(double jd) { return std::floor(jd - 0.5) + 0.5; }

// TAI - UTC at 0h of a day or any instant, without the leap-day scaling.
double offset_at(const velkar_almanac &a, double jd) {
    // Written as a negated comparison so that a NaN date also returns NaN. Callers use a
    // non-finite offset as the sign that UTC is not defined at that date.
    if (!(jd >= kJd1961)) return NAN;
    // The drifting-offset formula also serves when the leap table is empty or starts after jd,
    // which ensures that the binary search below has an entry at or before jd. At the very end of
    // 1971 the last row gives 4.21317 + 2191 * 0.002592 = 9.892242 s, just short of the 10 s that
    // starts in 1972.
    if (jd < kJd1972 || a.leaps.empty() || jd < a.leaps.front().jd) {
        const RubberStep *s = &kRubber[0];
        for (const RubberStep &r : kRubber)
            if (jd >= r.jd) s = &r;
        return s->base + (jd - kMjdZero - s->mjd_ref) * s->rate;
    }
    // Finds the first step later than jd and takes the one before it, so the new offset applies
    // from 0h of its own day. This relies on the leaps being in ascending date order.
    auto it = std::upper_bound(a.leaps.begin(), a.leaps.end(), jd,
                               [](double v, const LeapStep &s) { return v < s.jd; });
    return (it - 1)->offset;
}

std::string fmt_jd_date(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Reads a leap-seconds.list file: "NTP_SECONDS OFFSET" lines, "#@ expiry"
// and "#$ last update".
int read_leap_file(const std::string &path, velkar_almanac &a, std::string &err) {
    std::ifstream in(path);
    if (!in) {
        err = path + ": cannot open the leap-second table (" + std::strerror(errno) + ")";
        return VELKAR_ALMANAC_E_IO;
    }
    std::vector<LeapStep> steps;
    double expiry = 0.0, updated = 0.0;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        // These two markers also begin with '#', so they must be tested before the general comment
        // skip below, which would otherwise drop them.
        if (line.rfind("#@", 0) == 0 || line.rfind("#$", 0) == 0) {
            char *end = nullptr;
            double v = std::strtod(line.c_str() + 2, &end);
            if (end == line.c_str() + 2 || !(v > 0)) {
                err = path + ":" + std::to_string(lineno) + ": malformed " +
                      (line[1] == '@' ? "expiry" : "update") + " line";
                return VELKAR_ALMANAC_E_FORMAT;
            }
            (line[1] == '@' ? expiry : updated) = v;
            continue;
        }
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const char *p = line.c_str() + first;
        char *end = nullptr;
        double ntp = std::strtod(p, &end);
        char *end2 = nullptr;
        double off = std::strtod(end, &end2);
        // If the first number fails to parse, end stays at p and the second strtod merely reads
        // the same text again; the end == p test rejects that case. A missing second number shows
        // as end2 == end.
        if (end == p || end2 == end || !(ntp > 0) || !(off > 0 && off < 1000)) {
            err = path + ":" + std::to_string(lineno) +
                  ": not a leap-second entry (expected NTP seconds and TAI-UTC)";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        // NTP seconds count from 1900 in days of 86400 s: 2272060800 / 86400 = 26297 days, and
        // 2415020.5 + 26297 = 2441317.5, which is kJd1972.
        double jd = kNtpEpochJd + ntp / 86400.0;
        // Equal dates are refused as well as earlier ones, because offset_at does a binary search
        // on this order.
        if (!steps.empty() && !(jd > steps.back().jd)) {
            err = path + ":" + std::to_string(lineno) + ": entries out of date order";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        steps.push_back({jd, off});
    }
    if (steps.empty()) {
        err = path + ": no leap-second entries (not a leap-seconds.list file)";
        return VELKAR_ALMANAC_E_FORMAT;
    }
    a.leaps = std::move(steps);
    a.leap_expiry_jd = expiry > 0 ? kNtpEpochJd + expiry / 86400.0 : 0.0;
    a.leap_updated_jd = updated > 0 ? kNtpEpochJd + updated / 86400.0 : 0.0;
    a.leap_origin = VELKAR_SOURCE_FILE;
    a.leap_path = path;
    return 0;
}

// The offsets are not stored but counted: 10 s for the first date and one more for each date after
// it, so the 28 dates end at 37 s in 2017. This holds only while each entry of kLeapDates is a
// single added second; a removed second would need an explicit offset.
void builtin_leaps(velkar_almanac &a) {
    a.leaps.clear();
    double off = 10.0;
    for (const auto &d : kLeapDates) a.leaps.push_back({julian_date(d[0], d[1], 1, 0.0), off++});
    a.leap_expiry_jd = kNtpEpochJd + kBuiltinExpiryNtp / 86400.0;
    a.leap_updated_jd = kNtpEpochJd + kBuiltinUpdatedNtp / 86400.0;
    a.leap_origin = VELKAR_SOURCE_BUILTIN;
    a.leap_path.clear();
}

// The whole field must be one finite number, with blanks allowed around it. A blank field is a
// failure, not a zero, which matters for fixed columns that may be left empty. v may have been
// written even when the result is false.
bool parse_num(const std::string &s, double &v) {
    const char *p = s.c_str();
    while (*p == ' ') ++p;
    if (!*p) return false;
    char *end = nullptr;
    v = std::strtod(p, &end);
    while (*end == ' ' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0' && std::isfinite(v);
}

// finals2000A: fixed columns (1-based) 8-15 MJD, 17 pole flag, 19-27 x,
// 38-46 y, 58 UT1 flag, 59-68 UT1-UTC, 96 nutation flag, 98-106 dX and
// 117-125 dY (milliarcseconds; Bulletin A values).  has_cel is false on a
// day without dX, dY (the end of their predictions).
bool finals_line(const std::string &l, double &mjd, double &x, double &y, double &dut1,
                 bool &has_ut1, double &dx, double &dy, bool &has_cel) {
    has_cel = false;
    // The indexes are the documented columns less one: column 8 is index 7. The point at index 12
    // belongs to an MJD written like 41684.00 and helps to tell these lines from header text and
    // the C04 form.
    if (l.size() < 15 || l[12] != '.' || !parse_num(l.substr(7, 8), mjd)) return false;
    if (l.size() < 68 || !(l[16] == 'I' || l[16] == 'P')) {
        has_ut1 = false;  // a day without values: the end of the predictions
        return true;
    }
    has_ut1 = (l[57] == 'I' || l[57] == 'P');
    if (!parse_num(l.substr(18, 9), x) || !parse_num(l.substr(37, 9), y)) return false;
    if (has_ut1 && !parse_num(l.substr(58, 10), dut1)) return false;
    // The length test covers the last dY column, so both substr calls below get full fields. The
    // division turns milliarcseconds into the arcseconds that the C04 reader delivers.
    if (l.size() >= 125 && (l[95] == 'I' || l[95] == 'P')) {
        if (!parse_num(l.substr(97, 9), dx) || !parse_num(l.substr(116, 9), dy)) return false;
        dx /= 1000.0;
        dy /= 1000.0;
        has_cel = true;
    }
    return true;
}

// EOP C04 lines: "YYYY MM DD MJD x y UT1-UTC LOD dX dY ..." (the 14
// series) or "YYYY MM DD HH MJD x y UT1-UTC dX dY ..." (the 20 series);
// dX, dY in arcseconds in both.  has_cel is false when a line stops before
// them.
bool c04_line(const std::string &l, double &mjd, double &x, double &y, double &dut1, double &dx,
              double &dy, bool &has_cel) {
    double v[12];
    bool has_dot[12];
    int n = 0;
    const char *p = l.c_str();
    // Splits the line into at most 12 numbers and leaves later columns unread. One non-numeric
    // word among those read rejects the line, which is how header text is passed over.
    while (n < 12) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == '\r' || *p == '\n') break;
        char *end = nullptr;
        v[n] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[n]) ||
            (*end && *end != ' ' && *end != '\t' && *end != '\r'))
            return false;
        // Remembers whether the number was written with a decimal point, which the value alone
        // cannot show; this tells an integer year or hour from a measured quantity.
        has_dot[n] = std::memchr(p, '.', static_cast<size_t>(end - p)) != nullptr;
        p = end;
        ++n;
    }
    if (n < 7) return false;
    double yr = v[0], mo = v[1], dy_ = v[2];
    if (has_dot[0] || yr < 1900 || yr > 2300 || mo < 1 || mo > 12 || dy_ < 1 || dy_ > 31)
        return false;
    // In the 14 series the fifth number is the pole x, a small value in arcseconds; in the 20
    // series it is the MJD, in the tens of thousands. The n >= 8 test also ensures that UT1-UTC,
    // then at index 7, was read.
    const bool series20 = n >= 8 && !has_dot[3] && v[4] > 10000;  // an hour column
    int k = series20 ? 4 : 3;
    mjd = v[k];
    x = v[k + 1];
    y = v[k + 2];
    dut1 = v[k + 3];
    const int kx = series20 ? k + 4 : k + 5;  // the 14 series has LOD before dX
    has_cel = n > kx + 1;
    dx = has_cel ? v[kx] : 0.0;
    dy = has_cel ? v[kx + 1] : 0.0;
    // Cross-checks the calendar date against the MJD, which guards against having picked the wrong
    // columns: 1962-01-01 must go with MJD 37665. The MJD has to be that of 0h of the date.
    double want =
        julian_date(static_cast<short>(yr), static_cast<short>(mo), static_cast<short>(dy_), 0.0) -
        kMjdZero;
    return std::fabs(want - mjd) < 0.01;
}

// The first line that parses fixes the form for the rest of the file. Before it, unknown lines
// pass as header text; after it, they are errors, apart from blank lines and, in the C04 form,
// lines starting with '#'. The almanac is changed only on success. Its leap seconds must already
// be loaded, since they are used to convert each day.
int read_eop_file(const std::string &path, velkar_almanac &a, std::string &err) {
    std::ifstream in(path);
    if (!in) {
        err = path + ": cannot open the Earth orientation file (" + std::strerror(errno) + ")";
        return VELKAR_ALMANAC_E_IO;
    }
    std::vector<EopDay> days;
    int form = VELKAR_EOP_NONE;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        double mjd, x, y, dut1 = 0, dx = 0, dy = 0;
        bool has_ut1 = true, has_cel = false;
        if (form != VELKAR_EOP_C04 &&
            finals_line(line, mjd, x, y, dut1, has_ut1, dx, dy, has_cel)) {
            form = VELKAR_EOP_FINALS2000A;
            if (!has_ut1) break;  // the predictions end here
        } else if (form != VELKAR_EOP_FINALS2000A &&
                   c04_line(line, mjd, x, y, dut1, dx, dy, has_cel)) {
            form = VELKAR_EOP_C04;
        } else {
            if (form == VELKAR_EOP_FINALS2000A &&
                line.find_first_not_of(" \r") != std::string::npos) {
                err = path + ":" + std::to_string(lineno) + ": not a finals2000A line";
                return VELKAR_ALMANAC_E_FORMAT;
            }
            if (form == VELKAR_EOP_C04 && !line.empty() && line[0] != '#' &&
                line.find_first_not_of(" \r") != std::string::npos) {
                err = path + ":" + std::to_string(lineno) + ": not an EOP C04 line";
                return VELKAR_ALMANAC_E_FORMAT;
            }
            continue;  // header text before the data
        }
        // Strictly ascending days are needed by the binary search in eop_at, and they keep its
        // interpolation interval from being zero long.
        if (!days.empty() && !(mjd > days.back().mjd)) {
            err = path + ":" + std::to_string(lineno) + ": days out of order";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        if (std::fabs(dut1) > 5 || std::fabs(x) > 5 || std::fabs(y) > 5 || std::fabs(dx) > 1 ||
            std::fabs(dy) > 1) {
            err =
                path + ":" + std::to_string(lineno) +
                ": implausible value (|UT1-UTC| or pole > 5, or celestial-pole offset > 1 arcsec)";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        if (!has_cel && !days.empty()) {  // a day without dX, dY holds the last given
            dx = days.back().dx;
            dy = days.back().dy;
        }
        double dat = offset_at(a, mjd + kMjdZero);
        if (!std::isfinite(dat)) continue;  // before UTC began
        // Stores UT1-TAI rather than UT1-UTC because it has no jump at a leap second. A UT1-UTC of
        // -0.41 s at offset 36 and of +0.59 s at offset 37 both become -36.41 s, so neighbouring
        // days can be interpolated across the step. eop_at adds the offset back from the same leap
        // table.
        days.push_back({mjd, dut1 - dat, x, y, dx, dy});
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

// A variable that is set but empty counts as unset.
const char *env_path(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Looks beside the loaded library first and then in the source tree's data directory, and returns
// an empty string if neither has the file. realpath only tidies the name; if it fails, the
// unresolved path is still returned.
std::string data_file(const char *name) {
    std::string dir = almanac::library_dir();
    if (!dir.empty()) {
        std::string p = dir + VELKAR_ALMANAC_DATA_FROM_LIBDIR "/" + name;
        if (almanac::file_exists(p)) {
            if (char *full = ::realpath(p.c_str(), nullptr)) {
                p = full;
                std::free(full);
            }
            return p;
        }
    }
    std::string p = std::string(VELKAR_ALMANAC_SOURCE_DATA "/") + name;
    if (almanac::file_exists(p)) return p;
    return std::string();
}

}  // namespace

namespace almanac {

double tai_minus_utc(const velkar_almanac &a, double jd_utc) { return offset_at(a, jd_utc); }

// The length of the UTC day starting at day0, from the change of offset over it: for 2016-12-31 it
// is 86400 + (37 - 36) = 86401 s. Before 1972 the day is taken as 86400 s, because there the
// offset drifts instead of moving in whole seconds.
double utc_day_seconds(const velkar_almanac &a, double day0) {
    if (!(day0 >= kJd1972)) return 86400.0;
    return 86400.0 + (offset_at(a, day0 + 1.0) - offset_at(a, day0));
}

// From 1972 on, the fraction of a UTC date is a share of that day's real length, so noon by
// fraction on an 86401 s day is 43200.5 s after 0h. Using the offset at 0h keeps the result
// continuous: the end of that day gives 86401 + 36 = 86437 s, the same as the next 0h at 86400 +
// 37.
double utc_to_tai(const velkar_almanac &a, double jd_utc) {
    if (jd_utc < kJd1972) return jd_utc + offset_at(a, jd_utc) / 86400.0;
    double d0 = day_start(jd_utc);
    double secs = (jd_utc - d0) * utc_day_seconds(a, d0);
    return d0 + (secs + offset_at(a, d0)) / 86400.0;
}

// Inverts utc_to_tai by repeated correction: each pass converts the estimate forward and adds the
// remaining TAI difference. The factor 86400 / len turns elapsed days into the stretched fraction
// used on a leap-second day.
double tai_to_utc(const velkar_almanac &a, double jd_tai) {
    double u = jd_tai - offset_at(a, jd_tai - 40.0 / 86400.0) / 86400.0;
    for (int k = 0; k < 4; ++k) {
        double len = utc_day_seconds(a, day_start(u));
        u += (jd_tai - utc_to_tai(a, u)) * (86400.0 / len);
    }
    return u;
}

}  // namespace almanac

extern "C" {

// The environment variable wins and is returned without checking that the file exists; then come
// the system's zoneinfo copy and the bundled data file. The result may point into a static string
// that the next call overwrites, so a caller that keeps it must copy it.
const char *velkar_almanac_default_leap_path(void) {
    static std::string path;
    if (const char *e = env_path("VELKAR_LEAP_SECONDS")) return (path = e).c_str();
    if (almanac::file_exists("/usr/share/zoneinfo/leap-seconds.list"))
        return "/usr/share/zoneinfo/leap-seconds.list";
    path = data_file("leap-seconds.list");
    return path.empty() ? nullptr : path.c_str();
}

const char *velkar_almanac_default_eop_path(void) {
    static std::string path;
    if (const char *e = env_path("VELKAR_EOP")) return (path = e).c_str();
    path = data_file("eopc04_IAU2000.62-now");
    return path.empty() ? nullptr : path.c_str();
}

// For both paths, null means use the default, an empty string means read no file, and a name means
// that the file must load or the call fails. On failure the almanac is deleted and *out stays
// null. On success the caller owns it and releases it with velkar_almanac_close.
int velkar_almanac_open(const char *leap_path, const char *eop_path, velkar_almanac **out,
                        char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!out) {
        put_msg("velkar_almanac_open: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *out = nullptr;
    velkar_almanac *a = new (std::nothrow) velkar_almanac;
    if (!a) {
        put_msg("out of memory", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::string err;
    // Loaded first so that there is a usable table whichever of the branches below is taken.
    builtin_leaps(*a);
    if (leap_path && *leap_path) {
        if (int rc = read_leap_file(leap_path, *a, err)) {
            delete a;
            put_msg(err, msg, msg_size);
            return rc;
        }
    } else if (!leap_path) {
        // A default file that cannot be read is not an error: the built-in table stays, nothing is
        // put in msg, and the caller can learn what is in use from velkar_almanac_get_sources. The
        // same holds for the default Earth orientation file below.
        if (const char *p = velkar_almanac_default_leap_path()) {
            velkar_almanac tmp;
            if (read_leap_file(p, tmp, err) == 0) {
                a->leaps = tmp.leaps;
                a->leap_expiry_jd = tmp.leap_expiry_jd;
                a->leap_updated_jd = tmp.leap_updated_jd;
                a->leap_origin = tmp.leap_origin;
                a->leap_path = tmp.leap_path;
            }
        }
    }
    // Must come after the leap seconds, because read_eop_file subtracts TAI-UTC from each day as
    // it stores it.
    if (eop_path && *eop_path) {
        if (int rc = read_eop_file(eop_path, *a, err)) {
            delete a;
            put_msg(err, msg, msg_size);
            return rc;
        }
    } else if (!eop_path) {
        if (const char *p = velkar_almanac_default_eop_path()) read_eop_file(p, *a, err);
    }
    *out = a;
    return 0;
}

void velkar_almanac_close(velkar_almanac *alm) { delete alm; }

// Copies everything into the caller's structure, so the result stays valid after the almanac is
// closed. Paths longer than their buffers are cut short. Without Earth orientation data, the first
// and last days and the day count keep the zeros from memset.
int velkar_almanac_get_sources(const velkar_almanac *a, velkar_almanac_sources *o) {
    if (!a || !o) return VELKAR_ALMANAC_E_ARGUMENT;
    std::memset(o, 0, sizeof *o);
    o->leap_origin = a->leap_origin;
    std::snprintf(o->leap_path, sizeof o->leap_path, "%s", a->leap_path.c_str());
    o->leap_expiry_jd = a->leap_expiry_jd;
    o->leap_updated_jd = a->leap_updated_jd;
    o->leap_count = static_cast<int>(a->leaps.size());
    o->leap_last_jd = a->leaps.empty() ? 0.0 : a->leaps.back().jd;
    o->eop_origin = a->eop.empty() ? VELKAR_SOURCE_NONE : VELKAR_SOURCE_FILE;
    o->eop_format = a->eop_format;
    std::snprintf(o->eop_path, sizeof o->eop_path, "%s", a->eop_path.c_str());
    if (!a->eop.empty()) {
        o->eop_first_mjd = a->eop.front().mjd;
        o->eop_last_mjd = a->eop.back().mjd;
        o->eop_days = static_cast<int>(a->eop.size());
    }
    return 0;
}

// A return of 0 can still come with text in msg: past the table's expiry the last known offset is
// given along with a warning. On failure *seconds is NaN, provided the pointer is not null.
int velkar_almanac_tai_minus_utc(const velkar_almanac *a, double jd_utc, double *seconds, char *msg,
                                 size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !seconds || !std::isfinite(jd_utc)) {
        if (seconds) *seconds = NAN;
        put_msg("tai_minus_utc: null argument or a date that is not a number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *seconds = offset_at(*a, jd_utc);
    if (!std::isfinite(*seconds)) {
        put_msg("UTC is not defined before 1961-01-01", msg, msg_size);
        return VELKAR_ALMANAC_E_RANGE;
    }
    if (a->leap_expiry_jd > 0 && jd_utc > a->leap_expiry_jd)
        put_msg("the date is past the leap-second table's expiry (" +
                    fmt_jd_date(a->leap_expiry_jd) +
                    "): a leap second announced since may be missing",
                msg, msg_size);
    return 0;
}

// Returns TT - UT1 in seconds for a decimal year. Each polynomial holds only for its own span,
// closed at the start and open at the end, and has its own origin and unit: u counts centuries and
// t counts years. For 2010, t = 10 gives 62.92 + 3.2217 + 0.5589 = 66.70 s.
double velkar_almanac_delta_t_model(double y) {
    double t, u;
    if (y < -500 || y >= 2150) {
        u = (y - 1820) / 100;
        return -20 + 32 * u * u;
    }
    if (y < 500) {
        u = y / 100;
        return 10583.6 - 1014.41 * u + 33.78311 * u * u - 5.952053 * u * u * u -
               0.1798452 * std::pow(u, 4) + 0.022174192 * std::pow(u, 5) +
               0.0090316521 * std::pow(u, 6);
    }
    if (y < 1600) {
        u = (y - 1000) / 100;
        return 1574.2 - 556.01 * u + 71.23472 * u * u + 0.319781 * u * u * u -
               0.8503463 * std::pow(u, 4) - 0.005050998 * std::pow(u, 5) +
               0.0083572073 * std::pow(u, 6);
    }
    if (y < 1700) {
        t = y - 1600;
        return 120 - 0.9808 * t - 0.01532 * t * t + t * t * t / 7129;
    }
    if (y < 1800) {
        t = y - 1700;
        return 8.83 + 0.1603 * t - 0.0059285 * t * t + 0.00013336 * t * t * t -
               std::pow(t, 4) / 1174000;
    }
    if (y < 1860) {
        t = y - 1800;
        return 13.72 - 0.332447 * t + 0.0068612 * t * t + 0.0041116 * t * t * t -
               0.00037436 * std::pow(t, 4) + 0.0000121272 * std::pow(t, 5) -
               0.0000001699 * std::pow(t, 6) + 0.000000000875 * std::pow(t, 7);
    }
    if (y < 1900) {
        t = y - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t -
               0.0004473624 * std::pow(t, 4) + std::pow(t, 5) / 233174;
    }
    if (y < 1920) {
        t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t -
               0.000197 * std::pow(t, 4);
    }
    if (y < 1941) {
        t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t +
               0.000651814 * std::pow(t, 4) + 0.00002373599 * std::pow(t, 5);
    }
    if (y < 2050) {
        t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    // The last term joins the two neighbouring curves. At 2050 it takes off 56.28 s, giving 149.28
    // - 56.28 = 93.00 s where the previous polynomial ends; at 2150 it vanishes, leaving the
    // long-term parabola.
    u = (y - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - y);
}

}  // extern "C"

namespace {

// The Earth orientation of a UTC Modified Julian date (see velkar_almanac_eop
// and velkar_almanac_cel_pole): interpolated in the data, held at its last
// day after its end while the leap-second table is in force, the Delta T
// model otherwise.
void eop_at(const velkar_almanac &a, double mjd_utc, double &dut1, double &px, double &py,
            double &dx, double &dy, int &source) {
    const std::vector<EopDay> &e = a.eop;
    double jd = mjd_utc + kMjdZero;
    if (!e.empty() && mjd_utc >= e.front().mjd && mjd_utc <= e.back().mjd) {
        auto it = std::upper_bound(e.begin(), e.end(), mjd_utc,
                                   [](double v, const EopDay &d) { return v < d.mjd; });
        size_t i = static_cast<size_t>(it - e.begin());
        // On the last day itself upper_bound returns the end, so the index is pulled back and f
        // comes out as 1. With a single day in the series, d0 and d1 are both that day and f is 0.
        if (i >= e.size()) i = e.size() - 1;
        if (i == 0) i = 1;
        const EopDay &d0 = e.size() > 1 ? e[i - 1] : e[0];
        const EopDay &d1 = e.size() > 1 ? e[i] : e[0];
        double f = d1.mjd > d0.mjd ? (mjd_utc - d0.mjd) / (d1.mjd - d0.mjd) : 0.0;
        double ut1_tai = d0.ut1_minus_tai + f * (d1.ut1_minus_tai - d0.ut1_minus_tai);
        px = d0.x + f * (d1.x - d0.x);
        py = d0.y + f * (d1.y - d0.y);
        dx = d0.dx + f * (d1.dx - d0.dx);
        dy = d0.dy + f * (d1.dy - d0.dy);
        // The offset is looked up at the requested date, not interpolated, so UT1-UTC jumps
        // exactly at the leap second while UT1-TAI runs smoothly through it.
        dut1 = ut1_tai + offset_at(a, jd);
        source = VELKAR_EOP_FROM_DATA;
        return;
    }
    // After the data's end, while the leap-second table holds (UTC kept
    // within 0.9 s of UT1 by the leap seconds it lists): the last day's
    // values, UT1 - TAI held so that a leap second after it is counted.
    const bool table_holds = a.leap_expiry_jd <= 0 || jd <= a.leap_expiry_jd;
    if (!e.empty() && mjd_utc > e.back().mjd && jd >= kJd1972 && table_holds) {
        const EopDay &last = e.back();
        dut1 = last.ut1_minus_tai + offset_at(a, jd);
        px = last.x;
        py = last.y;
        dx = last.dx;
        dy = last.dy;
        source = VELKAR_EOP_FROM_HELD;
        return;
    }
    double year = 2000.0 + (jd - 2451545.0) / 365.25;
    double dat = offset_at(a, jd);
    px = py = dx = dy = 0.0;
    source = VELKAR_EOP_FROM_MODEL;
    if (!std::isfinite(dat)) {
        dut1 = 0.0;  // before UTC: UTC is taken as UT1
        return;
    }
    // UT1-UTC = (TAI-UTC) + 32.184 - Delta T. The model can drift from the true rotation, so from
    // 1972 the result is held to the 0.9 s that leap seconds are meant to keep: at 2020.0 it gives
    // 37 + 32.184 - 71.599 = -2.415 s, which becomes -0.9 s.
    double d = dat + kTtMinusTai - velkar_almanac_delta_t_model(year);
    if (jd >= kJd1972) d = std::max(-0.9, std::min(0.9, d));
    dut1 = d;
}

}  // namespace

extern "C" {

// Returns 0 for any finite date, even far outside the data, so a caller that needs measured values
// must look at *source. On an argument error the outputs are left untouched.
int velkar_almanac_eop(const velkar_almanac *a, double mjd_utc, double *dut1, double *px,
                       double *py, int *source) {
    if (!a || !dut1 || !px || !py || !source || !std::isfinite(mjd_utc))
        return VELKAR_ALMANAC_E_ARGUMENT;
    double dx, dy;
    eop_at(*a, mjd_utc, *dut1, *px, *py, dx, dy, *source);
    return 0;
}

}  // extern "C"

namespace {

// The TT Julian date of the UTC one u (before 1961, u taken as UT1).
double tt_of_utc_date(const velkar_almanac &a, double u) {
    double dat = offset_at(a, u);
    if (std::isfinite(dat)) return almanac::utc_to_tai(a, u) + kTtMinusTai / 86400.0;
    // Before 1961: UTC is taken as UT1.
    double year = 2000.0 + (u - 2451545.0) / 365.25;
    return u + velkar_almanac_delta_t_model(year) / 86400.0;
}

// The UTC Julian date of the TT one t.
double utc_of_tt_date(const velkar_almanac &a, double t) {
    double tai = t - kTtMinusTai / 86400.0;
    if (tai >= kJd1961 + 2.0 / 86400.0) return almanac::tai_to_utc(a, tai);
    double u = t;
    // Starts with UTC equal to TT and adds the remaining TT error on each pass. This converges
    // quickly because Delta T hardly changes over the shift of the date.
    for (int k = 0; k < 4; ++k) u += t - tt_of_utc_date(a, u);
    return u;
}

}  // namespace

extern "C" {

// The series is indexed by UTC, so the TT date is converted before the lookup.
int velkar_almanac_cel_pole_tt(const velkar_almanac *a, double jd_tt, double *dx, double *dy,
                               int *source) {
    if (!a || !dx || !dy || !source || !std::isfinite(jd_tt)) return VELKAR_ALMANAC_E_ARGUMENT;
    double dut1, px, py;
    eop_at(*a, utc_of_tt_date(*a, jd_tt) - kMjdZero, dut1, px, py, *dx, *dy, *source);
    return 0;
}

int velkar_almanac_cel_pole(const velkar_almanac *a, double mjd_utc, double *dx, double *dy,
                            int *source) {
    if (!a || !dx || !dy || !source || !std::isfinite(mjd_utc)) return VELKAR_ALMANAC_E_ARGUMENT;
    double dut1, px, py;
    eop_at(*a, mjd_utc, dut1, px, py, *dx, *dy, *source);
    return 0;
}

// Works in two stages: the input is first turned into a UTC and TT pair, then the other scales and
// the orientation values are derived from that pair. The caller's own date comes back unrounded
// for UTC, TT, TDB and UT1. As in velkar_almanac_tai_minus_utc, a return of 0 may come with a
// warning in msg.
int velkar_almanac_instant(const velkar_almanac *a, int scale, double jd,
                           const velkar_eop_override *ov, velkar_instant *o, char *msg,
                           size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !o) {
        put_msg("velkar_almanac_instant: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!std::isfinite(jd)) {
        put_msg("the date is not a finite number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (scale < VELKAR_SCALE_UTC || scale > VELKAR_SCALE_UT1) {
        put_msg("unknown time scale " + std::to_string(scale), msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    // Argument errors found above this point leave *o as it was; the override error below leaves
    // it zeroed.
    std::memset(o, 0, sizeof *o);
    // tdb2tdt takes a TDB date, so going the other way needs iteration: start with TDB equal to TT
    // and add the difference found. It is under about 2 ms and changes slowly, so three passes are
    // ample.
    auto tdb_of_tt = [](double tt) {
        double t = tt, x, d;
        for (int k = 0; k < 3; ++k) {
            tdb2tdt(t, &x, &d);
            t = tt + d / 86400.0;
        }
        return t;
    };
    double cdx = 0, cdy = 0;
    // Also sets cdx and cdy through the capture, so these hold the values of whichever date was
    // asked for last.
    auto dut1_at = [&](double utc, double &dut1, double &x, double &y, int &src) {
        eop_at(*a, utc - kMjdZero, dut1, x, y, cdx, cdy, src);
    };
    // Find UTC and TT first.
    double utc = 0, tt = 0, dut1 = 0, px = 0, py = 0;
    int src = VELKAR_EOP_FROM_MODEL;
    bool have_dut1 = ov && ov->have_dut1;
    if (have_dut1 && !std::isfinite(ov->dut1)) {
        put_msg("UT1-UTC override is not a finite number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    auto tt_of_utc = [a](double u) { return tt_of_utc_date(*a, u); };
    auto utc_of_tt = [a](double t) { return utc_of_tt_date(*a, t); };
    switch (scale) {
        case VELKAR_SCALE_UTC:
            utc = jd;
            tt = tt_of_utc(utc);
            break;
        case VELKAR_SCALE_TAI:
            tt = jd + kTtMinusTai / 86400.0;
            utc = utc_of_tt(tt);
            break;
        case VELKAR_SCALE_TT:
            tt = jd;
            utc = utc_of_tt(tt);
            break;
        case VELKAR_SCALE_TDB: {
            double d;
            tdb2tdt(jd, &tt, &d);
            utc = utc_of_tt(tt);
            break;
        }
        case VELKAR_SCALE_UT1:
            // TT = UT1 + Delta T, with Delta T = TT - UTC - (UT1 - UTC) taken
            // at the UTC of the current estimate.
            tt = jd + 69.0 / 86400.0;
            // The offsets are looked up by UTC, which is not known yet, so each pass derives UTC
            // from the current TT, takes Delta T there and rebuilds TT from the fixed UT1. With
            // TAI-UTC = 37 and UT1-UTC = -0.1, Delta T is 37 + 32.184 + 0.1 = 69.284 s.
            for (int k = 0; k < 4; ++k) {
                utc = utc_of_tt(tt);
                if (have_dut1)
                    dut1 = ov->dut1;
                else
                    dut1_at(utc, dut1, px, py, src);
                double dat = offset_at(*a, utc);
                double delta_t =
                    std::isfinite(dat)
                        ? dat + kTtMinusTai - dut1
                        : velkar_almanac_delta_t_model(2000.0 + (jd - 2451545.0) / 365.25);
                tt = jd + delta_t / 86400.0;
            }
            utc = utc_of_tt(tt);
            break;
    }
    // Needed for every scale and even with an override, since the pole, the celestial-pole offsets
    // and their source come from this call at the final UTC. The overrides must follow it, or it
    // would overwrite them.
    dut1_at(utc, dut1, px, py, src);
    o->dut1_source = o->pole_source = src;
    if (have_dut1) {
        dut1 = ov->dut1;
        o->dut1_source = VELKAR_EOP_FROM_OVERRIDE;
    }
    if (ov && ov->have_pole) {
        px = ov->pole_x;
        py = ov->pole_y;
        o->pole_source = VELKAR_EOP_FROM_OVERRIDE;
    }
    double dat = offset_at(*a, utc);
    o->utc_defined = std::isfinite(dat) ? 1 : 0;
    o->jd_utc = utc;
    o->jd_tt = tt;
    o->jd_tai = tt - kTtMinusTai / 86400.0;
    o->jd_tdb = scale == VELKAR_SCALE_TDB ? jd : tdb_of_tt(tt);
    o->tdb_minus_tt = (o->jd_tdb - tt) * 86400.0;
    {
        // Takes the difference straight from tdb2tdt instead of subtracting the two dates. A
        // double near 2.45 million days resolves only about 40 microseconds, which is coarse
        // against a quantity of at most about 2 ms.
        double x, d;
        tdb2tdt(o->jd_tdb, &x, &d);
        o->tdb_minus_tt = d;
    }
    if (o->utc_defined) {
        o->tai_minus_utc = dat;
        o->tt_minus_utc = dat + kTtMinusTai;
        o->ut1_minus_utc = dut1;
        o->delta_t = o->tt_minus_utc - dut1;
    } else {
        // UTC before 1961 is UT1 here; Delta T from the model.
        o->delta_t = (tt - utc) * 86400.0;
        o->tt_minus_utc = o->delta_t;
        o->tai_minus_utc = o->delta_t - kTtMinusTai;
        o->ut1_minus_utc = have_dut1 ? dut1 : 0.0;
        if (!have_dut1) o->dut1_source = VELKAR_EOP_FROM_MODEL;
        put_msg(
            "UTC is not defined before 1961: the time given as UTC is taken as UT1, and "
            "TT - UT1 comes from the Delta T model",
            msg, msg_size);
    }
    o->jd_ut1 = tt - o->delta_t / 86400.0;
    // Gives back the caller's exact date rather than one rounded by the trip through TT.
    if (scale == VELKAR_SCALE_UT1) o->jd_ut1 = jd;
    o->pole_x = px;
    o->pole_y = py;
    o->cel_pole_dx = cdx;
    o->cel_pole_dy = cdy;
    // The overrides cover only UT1-UTC and the pole, so the celestial-pole offsets keep the source
    // of the lookup.
    o->cel_pole_source = src;
    // A held source implies that the series is not empty, so back() is valid here. This note and
    // the next both require UTC to be defined, so neither replaces the message for dates before
    // 1961.
    if (src == VELKAR_EOP_FROM_HELD && o->utc_defined &&
        utc - kMjdZero > a->eop.back().mjd + 365.25)
        put_msg("the date is more than a year past the Earth orientation data (" + a->eop_path +
                    ", to " + fmt_jd_date(a->eop.back().mjd + kMjdZero) +
                    "): UT1-UTC and the pole are held at its last values and may be off by a "
                    "few tenths of a second; give --eop a newer file or --dut1",
                msg, msg_size);
    if (a->leap_expiry_jd > 0 && utc > a->leap_expiry_jd && o->utc_defined) {
        o->leap_expired = 1;
        put_msg("the date is past the leap-second table's expiry (" +
                    fmt_jd_date(a->leap_expiry_jd) +
                    "): a leap second announced since would be missing",
                msg, msg_size);
    }
    return 0;
}

}  // extern "C"

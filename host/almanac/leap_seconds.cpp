// The leap-second table and UTC: TAI - UTC from the IERS leap-seconds.list
// file or the built-in copy from 1972 on, the rubber-second offsets of 1961
// to 1972 before that, and the conversions between UTC and TAI that count
// the 86401 (or 86399) seconds of a leap-second day.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "almanac_context.h"

namespace velkar::almanac {

namespace {

constexpr double NTP_EPOCH_JD = 2415020.5;  // 1900-01-01 0h: the list's NTP seconds count from here

// The built-in table: the entries, expiry and update stamp of
// data/leap-seconds.list (the IERS table as a published copy holds it; see
// data/README.md), written out by the build.  It serves when no file found
// holds a later expiry.
#include "builtin_leap_seconds.inc"

// UTC from 1961 to 1972: TAI - UTC = base + (MJD - mjd_ref) * rate seconds,
// the offsets and drift rates published by the BIH for that era.
struct RubberStep {
    double jd, base, mjd_ref, rate;
};
const RubberStep RUBBER_STEPS[] = {
    {2437300.5, 1.4228180, 37300.0, 0.001296},  {2437512.5, 1.3728180, 37300.0, 0.001296},
    {2437665.5, 1.8458580, 37665.0, 0.0011232}, {2438334.5, 1.9458580, 37665.0, 0.0011232},
    {2438395.5, 3.2401300, 38761.0, 0.001296},  {2438486.5, 3.3401300, 38761.0, 0.001296},
    {2438639.5, 3.4401300, 38761.0, 0.001296},  {2438761.5, 3.5401300, 38761.0, 0.001296},
    {2438820.5, 3.6401300, 38761.0, 0.001296},  {2438942.5, 3.7401300, 38761.0, 0.001296},
    {2439004.5, 3.8401300, 38761.0, 0.001296},  {2439126.5, 4.3131700, 39126.0, 0.002592},
    {2439887.5, 4.2131700, 39126.0, 0.002592}};

double day_start(double jd) { return std::floor(jd - 0.5) + 0.5; }

double ntp_to_jd(double ntp_seconds) { return NTP_EPOCH_JD + ntp_seconds / SECONDS_PER_DAY; }

// What one line of a leap-seconds.list file holds.
enum class LeapLine { BLANK, EXPIRY, UPDATED, ENTRY, BAD_STAMP, BAD_ENTRY };

// Classifies a line and reads its numbers: "#@ NTP" (expiry), "#$ NTP"
// (last update), "NTP OFFSET" (an entry); other comments and blank lines
// carry nothing.
LeapLine read_leap_line(const std::string &line, double &first, double &second) {
    if (line.rfind("#@", 0) == 0 || line.rfind("#$", 0) == 0) {
        char *end = nullptr;
        first = std::strtod(line.c_str() + 2, &end);
        if (end == line.c_str() + 2 || !(first > 0)) return LeapLine::BAD_STAMP;
        return line[1] == '@' ? LeapLine::EXPIRY : LeapLine::UPDATED;
    }
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') return LeapLine::BLANK;
    const char *p = line.c_str() + start;
    char *end = nullptr;
    first = std::strtod(p, &end);
    char *end2 = nullptr;
    second = std::strtod(end, &end2);
    if (end == p || end2 == end || !(first > 0) || !(second > 0 && second < 1000))
        return LeapLine::BAD_ENTRY;
    return LeapLine::ENTRY;
}

}  // namespace

double tai_minus_utc(const velkar_almanac &a, double jd) {
    if (!(jd >= JD_1961)) return NAN;
    if (jd < JD_1972 || a.leaps.empty() || jd < a.leaps.front().jd) {
        const RubberStep *s = &RUBBER_STEPS[0];
        for (const RubberStep &r : RUBBER_STEPS)
            if (jd >= r.jd) s = &r;
        return s->base + (jd - MJD_ZERO - s->mjd_ref) * s->rate;
    }
    auto it = std::upper_bound(a.leaps.begin(), a.leaps.end(), jd,
                               [](double v, const LeapStep &s) { return v < s.jd; });
    return (it - 1)->offset;
}

double utc_day_seconds(const velkar_almanac &a, double day0) {
    if (!(day0 >= JD_1972)) return SECONDS_PER_DAY;
    return SECONDS_PER_DAY + (tai_minus_utc(a, day0 + 1.0) - tai_minus_utc(a, day0));
}

double utc_to_tai(const velkar_almanac &a, double jd_utc) {
    if (jd_utc < JD_1972) return jd_utc + tai_minus_utc(a, jd_utc) / SECONDS_PER_DAY;
    double d0 = day_start(jd_utc);
    double secs = (jd_utc - d0) * utc_day_seconds(a, d0);
    return d0 + (secs + tai_minus_utc(a, d0)) / SECONDS_PER_DAY;
}

double tai_to_utc(const velkar_almanac &a, double jd_tai) {
    double u = jd_tai - tai_minus_utc(a, jd_tai - 40.0 / SECONDS_PER_DAY) / SECONDS_PER_DAY;
    for (int k = 0; k < 4; ++k) {
        double len = utc_day_seconds(a, day_start(u));
        u += (jd_tai - utc_to_tai(a, u)) * (SECONDS_PER_DAY / len);
    }
    return u;
}

void use_builtin_leaps(velkar_almanac &a) {
    a.leaps.clear();
    for (const auto &e : BUILTIN_LEAPS) a.leaps.push_back({ntp_to_jd(e[0]), e[1]});
    a.leap_expiry_jd = ntp_to_jd(BUILTIN_EXPIRY_NTP);
    a.leap_updated_jd = ntp_to_jd(BUILTIN_UPDATED_NTP);
    a.leap_origin = VELKAR_SOURCE_BUILTIN;
    a.leap_path.clear();
}

int read_leap_file(const std::string &path, velkar_almanac &a, std::string &err) {
    std::ifstream in(path);
    if (!in) {
        const int error = errno;
        err = path + ": cannot open the leap-second table (" + velkar::host::system_error(error) +
              ")";
        return VELKAR_ALMANAC_E_IO;
    }
    std::vector<LeapStep> steps;
    double expiry = 0.0, updated = 0.0;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        const std::string where = path + ":" + std::to_string(lineno) + ": ";
        double first = 0.0, second = 0.0;
        switch (read_leap_line(line, first, second)) {
            case LeapLine::BLANK:
                continue;
            case LeapLine::EXPIRY:
                expiry = first;
                continue;
            case LeapLine::UPDATED:
                updated = first;
                continue;
            case LeapLine::BAD_STAMP:
                err = where + "malformed " + (line[1] == '@' ? "expiry" : "update") + " line";
                return VELKAR_ALMANAC_E_FORMAT;
            case LeapLine::BAD_ENTRY:
                err = where + "not a leap-second entry (expected NTP seconds and TAI-UTC)";
                return VELKAR_ALMANAC_E_FORMAT;
            case LeapLine::ENTRY:
                break;
        }
        double jd = ntp_to_jd(first);
        if (!steps.empty() && !(jd > steps.back().jd)) {
            err = where + "entries out of date order";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        steps.push_back({jd, second});
    }
    if (steps.empty()) {
        err = path + ": no leap-second entries (not a leap-seconds.list file)";
        return VELKAR_ALMANAC_E_FORMAT;
    }
    a.leaps = std::move(steps);
    a.leap_expiry_jd = expiry > 0 ? ntp_to_jd(expiry) : 0.0;
    a.leap_updated_jd = updated > 0 ? ntp_to_jd(updated) : 0.0;
    a.leap_origin = VELKAR_SOURCE_FILE;
    a.leap_path = path;
    return 0;
}

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" int velkar_almanac_tai_minus_utc(const velkar_almanac *a, double jd_utc, double *seconds,
                                            char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !seconds || !std::isfinite(jd_utc)) {
        if (seconds) *seconds = NAN;
        put_msg("tai_minus_utc: null argument or a date that is not a number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *seconds = velkar::almanac::tai_minus_utc(*a, jd_utc);
    if (!std::isfinite(*seconds)) {
        put_msg("UTC is not defined before 1961-01-01", msg, msg_size);
        return VELKAR_ALMANAC_E_RANGE;
    }
    if (a->leap_expiry_jd > 0 && jd_utc > a->leap_expiry_jd)
        put_msg("the date is past the leap-second table's expiry (" +
                    velkar::almanac::date_text(a->leap_expiry_jd) +
                    "): a leap second announced since may be missing",
                msg, msg_size);
    return 0;
}

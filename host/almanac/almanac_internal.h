// Internal declarations shared by the almanac's source files.
#pragma once

#include <string>
#include <vector>

#include "velkar_almanac.h"

// One step of the leap-second table: from UTC Julian date jd on, TAI - UTC
// is offset seconds.
struct LeapStep {
    double jd;
    double offset;
};

// One day of Earth orientation data: UT1 - TAI (continuous across leap
// seconds, so that interpolation is sound), the pole and the celestial-pole
// offsets dX, dY (arcseconds).
struct EopDay {
    double mjd;
    double ut1_minus_tai;
    double x;
    double y;
    double dx;
    double dy;
};

struct velkar_almanac {
    std::vector<LeapStep> leaps;
    double leap_expiry_jd = 0.0;
    double leap_updated_jd = 0.0;
    int leap_origin = VELKAR_SOURCE_BUILTIN;
    std::string leap_path;
    std::vector<EopDay> eop;
    int eop_format = VELKAR_EOP_NONE;
    std::string eop_path;
};

namespace almanac {

// Writes m into msg (NUL-terminated, truncated); msg may be null.
void put_msg(const std::string &m, char *msg, size_t msg_size);

// TAI - UTC at a UTC Julian date (quasi Julian date on a leap-second day:
// the day's fraction spans 86401 seconds).  NaN before 1961.
double tai_minus_utc(const velkar_almanac &a, double jd_utc);
// TAI Julian date of a UTC one, and back; jd_utc before 1961 is returned
// as it is by utc_to_tai's caller (who treats it as UT1).
double utc_to_tai(const velkar_almanac &a, double jd_utc);
double tai_to_utc(const velkar_almanac &a, double jd_tai);
// Length in seconds of the UTC day that begins at 0h of jd_day0 (86400,
// 86401 or 86399).
double utc_day_seconds(const velkar_almanac &a, double jd_day0);

// Folder of the shared object holding this code, with a trailing '/'
// (empty when unknown).
std::string library_dir();
bool file_exists(const std::string &path);

}  // namespace almanac

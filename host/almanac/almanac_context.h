// The almanac context and what its source files share: the leap-second
// table and the Earth orientation series it holds, the conversions between
// UTC and TAI, and the readers of the data files.
#ifndef VELKAR_ALMANAC_CONTEXT_H
#define VELKAR_ALMANAC_CONTEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "host_files.h"
#include "velkar_almanac.h"

namespace velkar::almanac {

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

constexpr double MJD_ZERO = 2400000.5;   // Julian date of MJD 0
constexpr double TT_MINUS_TAI = 32.184;  // seconds
constexpr double JD_1972 = 2441317.5;    // 1972-01-01 0h UTC: leap seconds from here
constexpr double JD_1961 = 2437300.5;    // 1961-01-01 0h UTC: UTC begins
constexpr double SECONDS_PER_DAY = 86400.0;

}  // namespace velkar::almanac

struct velkar_almanac {
    std::vector<velkar::almanac::LeapStep> leaps;
    double leap_expiry_jd = 0.0;
    double leap_updated_jd = 0.0;
    int leap_origin = VELKAR_SOURCE_BUILTIN;
    std::string leap_path;
    std::vector<velkar::almanac::EopDay> eop;
    int eop_format = VELKAR_EOP_NONE;
    std::string eop_path;
    // The drift of UT2 - TAI (seconds a day) over the data's last year,
    // which the prediction past the data follows (fit_prediction).
    double eop_rate = 0.0;
};

namespace velkar::almanac {

using velkar::host::put_msg;

// "YYYY-MM-DD" of the calendar day holding a Julian date.
std::string date_text(double jd);

// --- leap_seconds.cpp ---

// TAI - UTC at a UTC Julian date, without the leap-day scaling (the value
// in force at 0h of the day for the leap-second era; the drifting offset of
// the rubber-second era from 1961 to 1972).  NaN before 1961.
double tai_minus_utc(const velkar_almanac &a, double jd_utc);
// TAI Julian date of a UTC one (a quasi Julian date on a leap-second day:
// the day's fraction spans 86401 seconds), and back.
double utc_to_tai(const velkar_almanac &a, double jd_utc);
double tai_to_utc(const velkar_almanac &a, double jd_tai);
// Length in seconds of the UTC day that begins at 0h of jd_day0 (86400,
// 86401 or 86399).
double utc_day_seconds(const velkar_almanac &a, double jd_day0);
// Puts the built-in leap-second table into a.
void use_builtin_leaps(velkar_almanac &a);
// Reads a leap-seconds.list file into a; 0, or VELKAR_ALMANAC_E_IO or
// _E_FORMAT with err naming the file (and line) and what is wrong, a then
// untouched.
int read_leap_file(const std::string &path, velkar_almanac &a, std::string &err);

// --- eop_files.cpp ---

// Reads an EOP C04 or finals2000A file (told apart by content) into a,
// whose leap-second table must already be in place (UT1 - UTC is stored as
// UT1 - TAI); 0, or VELKAR_ALMANAC_E_IO or _E_FORMAT with err, a then
// untouched.
int read_eop_file(const std::string &path, velkar_almanac &a, std::string &err);

// The Earth orientation of a UTC Modified Julian date, by the rule of
// velkar_almanac_eop and velkar_almanac_cel_pole.
struct Orientation {
    double dut1 = 0.0;  // UT1 - UTC, seconds
    double pole_x = 0.0;
    double pole_y = 0.0;  // arcseconds
    double cel_dx = 0.0;
    double cel_dy = 0.0;                      // arcseconds
    int source = VELKAR_EOP_FROM_MODEL;       // of the pole and dX, dY
    int dut1_source = VELKAR_EOP_FROM_MODEL;  // of UT1 - UTC
};
Orientation orientation_at(const velkar_almanac &a, double mjd_utc);

// --- delta_t.cpp: UT1 - UTC where the data do not reach ---

// Sets a.eop_rate from the Earth orientation data's last year.
void fit_prediction(velkar_almanac &a);
// After the data's last day: UT1 - UTC predicted from its last value
// (VELKAR_EOP_FROM_PREDICTED), the pole and dX, dY held.
Orientation predicted(const velkar_almanac &a, double mjd_utc);
// Without data for the date (before the data, or none at all): UT1 - UTC
// from the leap-second table's dates and the Delta T model
// (VELKAR_EOP_FROM_MODEL), the pole and dX, dY zero.
Orientation without_data(const velkar_almanac &a, double mjd_utc);

// --- data_paths.cpp ---

// The user's data folder ($XDG_DATA_HOME/velkar, else
// $HOME/.local/share/velkar); empty when neither variable is set.
std::string user_data_folder();

// --- instants.cpp ---

// The TT Julian date of the UTC one u (before 1961, u taken as UT1), and
// the UTC Julian date of the TT one t.
double tt_of_utc(const velkar_almanac &a, double u);
double utc_of_tt(const velkar_almanac &a, double t);

}  // namespace velkar::almanac

#endif

// The almanac context and what its source files share: the leap-second
// table and the Earth orientation series it holds, the conversions between
// UTC and TAI, and the readers of the data files.
#ifndef VELKAR_ALMANAC_CONTEXT_H
#define VELKAR_ALMANAC_CONTEXT_H

#include <cstddef>
#include <deque>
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

// The largest time-data file (leap-second table, EOP C04, finals2000A)
// read: a whole finals2000A.all since 1973 is under 4 MB, so anything
// larger is not one of them.
constexpr long long MAX_TIME_DATA_BYTES = 64LL << 20;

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

// "YYYY-MM-DD" of the calendar day holding a Julian date (years beyond
// 0..9999 in the expanded form, as velkar_almanac_format_utc writes them).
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
// Reads the text of a leap-seconds.list file, size bytes at data, into a.
// The table must be what the IERS publishes: entries "NTP-seconds
// TAI-UTC" (a # comment may follow), the first 1972-01-01 with 10 s, each
// at 0h of the first of a month, in date order, TAI - UTC changing by one
// second at each; "#$" (last update) and "#@" (expiry) at most once each;
// the "#h" SHA-1 hash, when present, that of the data fields.  name is
// what messages call the text (a path).  0, or VELKAR_ALMANAC_E_FORMAT
// with err "NAME:LINE: what is wrong", a then untouched.
int parse_leap_text(const char *data, size_t size, const std::string &name, velkar_almanac &a,
                    std::string &err);
// Reads a leap-seconds.list file (a regular file of at most
// MAX_TIME_DATA_BYTES; see velkar::host::read_regular_file) into a; 0, or
// VELKAR_ALMANAC_E_IO (the file cannot be used) or _E_FORMAT (its text is
// refused) with err naming the file and what is wrong, a then untouched.
int read_leap_file(const std::string &path, velkar_almanac &a, std::string &err);

// --- eop_files.cpp ---

// Reads the text of an EOP C04 or finals2000A file (told apart by
// content), size bytes at data, into a, whose leap-second table must
// already be in place (UT1 - UTC is stored as UT1 - TAI).  The text is
// read whole or refused: every data line well formed, the days one after
// another without gaps, the values within physical bounds (|UT1-UTC| < 1 s
// from 1972, the pole within 1", dX and dY within 10 mas), UT1 - TAI
// without a jump the leap-second table does not explain.  finals2000A
// lines past the predictions (date and MJD only, or the pole without UT1)
// end the data, and no line with values may follow them.  name is what
// messages call the text (a path).  0, or VELKAR_ALMANAC_E_FORMAT with err
// "NAME:LINE: what is wrong", a then untouched.
int parse_eop_text(const char *data, size_t size, const std::string &name, velkar_almanac &a,
                   std::string &err);
// Reads an EOP file (a regular file of at most MAX_TIME_DATA_BYTES) into a
// by parse_eop_text; 0, or VELKAR_ALMANAC_E_IO (the file cannot be used)
// or _E_FORMAT with err naming the file and what is wrong, a then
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

// --- occultations.cpp ---

// What an occultation search is asked: the span [from, to) in TT Julian
// dates, the kinds (a mask of VELKAR_SKY_OCCULTATION_*), the site, the
// magnitude limit of the stars (NaN: all), and what the places need.
struct OccultationQuery {
    const velkar_almanac *alm;
    const velkar_eop_override *ov;
    const site_info *site;
    double star_mag_limit;
    double from, to;
    unsigned kinds;
    velkar_ephem *eph;
    JPLEphemType *image;
    char *msg;
    size_t msg_size;
};

struct OccultationContact {
    int kind;
    double jd_tt;
    const char *object;  // the planet's static name or one of names
    velkar_occultation detail;
};

struct Occultations {
    std::deque<std::string> names;  // the stars', kept in place
    std::vector<OccultationContact> contacts;
};

// Every contact of the query's kinds in its span with the Moon above the
// horizon, in time order (see velkar_almanac_sky_events_at for the
// method).  0, or the status of the place or instant that failed, with msg.
int find_occultations(const OccultationQuery &q, Occultations &out);

// --- events.cpp ---

// The ecliptic longitude of date (degrees, (-180, 180]) of a place on the
// true equator and equinox of TDB date jd_tdb, by the true obliquity.
double ecliptic_longitude(double ra_hours, double dec_degrees, double jd_tdb);
// The TT Julian date of the last new Moon at or before t (one less than
// 90 s after it counts as at t), by the event search with instants shifted
// from t in every scale.  0 with jd_tt set; the status and msg of the place
// that failed otherwise (the month before t outside the ephemeris), jd_tt
// then NaN.
int last_new_moon(const velkar_instant &t, velkar_ephem *eph, JPLEphemType *image, double &jd_tt,
                  char *msg, size_t msg_size);

// --- almanac_sky.cpp ---

// The part of the instant's TT date that the double jd_tt drops, for the
// two-part places: under the modern model it reaches the Earth rotation
// angle and the motions over it (a double holds a date of this era to
// within 20 microseconds, 0.3 mas of the Earth's turn); the classic model
// takes the one double (0 here), so its places stay those of jd_tt.
double tt_low(const velkar_instant &t);
// Greenwich apparent sidereal time (hours) under the library's model.
double apparent_sidereal_hours(double jd_ut1, double jd_tt, double jd_tdb);
// velkar_almanac_place without refraction and with light_time_distance_au
// left at 0: for callers that use only the place and the geometric
// distance, which then skip the light-time iteration.
int place_without_light_time(const velkar_instant &t, const velkar_object &obj, int place,
                             const site_info *site, velkar_ephem *eph, JPLEphemType *image,
                             velkar_place &out, char *msg, size_t msg_size);

// --- eclipses.cpp ---

// What the eclipse computations read the sky with.
struct EclipseSky {
    const velkar_almanac *alm;
    const velkar_eop_override *ov;
    velkar_ephem *eph;
    JPLEphemType *image;
    char *msg;
    size_t msg_size;
};

// The lunar eclipse at the full Moon of TT date jd_tt_syzygy, if any:
// found true with out and jd_tt (greatest eclipse) set.  0, or the status
// of the place or instant that failed (msg says why).
int lunar_eclipse(const EclipseSky &sky, double jd_tt_syzygy, velkar_eclipse &out, double &jd_tt,
                  bool &found);
// The solar eclipse at the new Moon of TT date jd_tt_syzygy, if any, with
// the circumstances at site when not NULL; as lunar_eclipse.
int solar_eclipse(const EclipseSky &sky, double jd_tt_syzygy, const site_info *site,
                  velkar_eclipse &out, double &jd_tt, bool &found);

}  // namespace velkar::almanac

#endif

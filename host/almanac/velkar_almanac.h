/*
 * velkar_almanac.h -- the host-side almanac beside libvelkar: time scales,
 * Earth orientation data, places of named objects at an instant,
 * risings, settings, transits and twilights, the bright-star list, the
 * built-in observatory list, the constellation of a place and the
 * conversion of star catalog units.
 *
 * libvelkar computes places from TT dates and catalog entries in its own
 * units; the dates, sites and catalogs a user holds are UTC clock times,
 * latitudes and longitudes, and catalog values in degrees and
 * milliarcseconds.  This library bridges the two, reading the data files
 * that carry the Earth's irregular rotation and the leap seconds:
 *
 *  - a leap-second table in the IERS/NIST `leap-seconds.list` form (of
 *    those found, the one with the latest expiry: see
 *    velkar_almanac_default_leap_path), with its expiry date;
 *  - IERS Earth orientation files: the EOP C04 series and the
 *    finals2000A (Bulletin A) form, interpolated linearly between the daily
 *    values (UT1 - UTC, polar motion and the celestial-pole offsets dX,
 *    dY).  After the file's last day UT1 - UTC is predicted from the
 *    data's last year and the pole is held (see velkar_almanac_eop);
 *    before the file's first day UT1 - UTC is estimated from the leap
 *    seconds' dates, and decades from any data it follows the polynomial
 *    expressions for Delta T of Espenak and Meeus (2006).
 *
 * Usable from C (C99 and later) and from C++: plain records, an opaque
 * context, functions with C linkage.  Units follow velkar.h: Julian dates
 * in days, right ascension in hours, declination, latitude, longitude,
 * azimuth and altitude in degrees, polar motion in arcseconds, time
 * differences in seconds.
 *
 * Messages: every function that takes msg/msg_size writes a NUL-terminated
 * one-line message into msg (truncated to msg_size bytes) on failure; msg
 * may be NULL.  On success msg is set to the empty string, or to a warning
 * where the function says so (e.g. a date past the leap-second table's
 * expiry).
 *
 * Threads: a context is read-only after velkar_almanac_open, so several
 * threads may share it, and the time, text and name functions may run at
 * once.  The place and event functions change process-wide state of
 * libvelkar: with an eph they register its image for the date (the one
 * registered ephemeris image), and under VELKAR_MODEL_IAU2006 they set the
 * celestial-pole offsets dX, dY; they also read the process-wide model
 * choice.  Calls to them must be serialised by the caller (libvelkar's
 * caches are per thread and need nothing).
 *
 * Models: the place and event functions compute under the libvelkar model
 * choice in force (velkar_set_model, process-wide; the caller sets it).
 * Under VELKAR_MODEL_IAU2006 they first set the celestial-pole offsets
 * (velkar_cel_pole_2006) to the instant's cel_pole_dx, cel_pole_dy, and
 * leave them set; under VELKAR_MODEL_IAU1980 they leave every offset as it
 * is (the IERS dX, dY are offsets from the IAU 2006/2000A model and do not
 * apply to the IAU 1980 nutation).
 */
#ifndef VELKAR_ALMANAC_H
#define VELKAR_ALMANAC_H

#include <stddef.h>

#include "velkar.h"
#include "velkar_ephem.h"

#if defined(__GNUC__)
#define VELKAR_ALMANAC_API __attribute__((visibility("default")))
#else
#define VELKAR_ALMANAC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Result codes                                                        */
/* ------------------------------------------------------------------ */

enum {
    VELKAR_ALMANAC_OK = 0,
    VELKAR_ALMANAC_E_ARGUMENT = 1, /* null pointer, unknown name or a value
                                      out of its range */
    VELKAR_ALMANAC_E_IO = 2,       /* a data file cannot be opened or read */
    VELKAR_ALMANAC_E_FORMAT = 3,   /* a data file is not of its form */
    VELKAR_ALMANAC_E_RANGE = 4,    /* a date outside what can be computed
                                      (e.g. outside the ephemeris) */
    VELKAR_ALMANAC_E_COMPUTE = 5,  /* the library refused a computation */
    VELKAR_ALMANAC_E_CAPACITY = 6  /* an output array is too small */
};

/* ------------------------------------------------------------------ */
/* Context: leap seconds and Earth orientation data                     */
/* ------------------------------------------------------------------ */

/* An opened almanac (opaque): one leap-second table and one Earth
 * orientation series. */
typedef struct velkar_almanac velkar_almanac;

/* Where a table came from (velkar_almanac_sources.*_origin). */
enum {
    VELKAR_SOURCE_FILE = 0,    /* the file named in the path field */
    VELKAR_SOURCE_BUILTIN = 1, /* the copy compiled into this library */
    VELKAR_SOURCE_NONE = 2     /* no Earth orientation data: the Delta T
                                  model throughout */
};

/* Earth orientation file forms (velkar_almanac_sources.eop_format). */
enum {
    VELKAR_EOP_NONE = 0,
    VELKAR_EOP_C04 = 1,        /* IERS EOP C04, one line per day */
    VELKAR_EOP_FINALS2000A = 2 /* IERS finals2000A, fixed columns */
};

typedef struct velkar_almanac_sources {
    int leap_origin;        /* VELKAR_SOURCE_FILE or _BUILTIN */
    char leap_path[512];    /* the file read (empty when built in) */
    double leap_expiry_jd;  /* UTC Julian date (0h) when the table
                               expires; 0 when it states none */
    double leap_updated_jd; /* UTC Julian date of its last update, 0
                               when it states none */
    int leap_count;         /* entries (1972-01-01 counts as one) */
    double leap_last_jd;    /* UTC Julian date of the last entry */
    int eop_origin;         /* VELKAR_SOURCE_FILE or _NONE */
    int eop_format;         /* VELKAR_EOP_* */
    char eop_path[512];     /* the file read (empty when none) */
    double eop_first_mjd;   /* first and last day of UT1 - UTC data
                               (Modified Julian dates, 0h UTC) */
    double eop_last_mjd;
    int eop_days; /* days held */
} velkar_almanac_sources;

/* Default data files, found without configuration.  Leap-second tables:
 * the file named by the environment variable VELKAR_LEAP_SECONDS (when set
 * and not empty), leap-seconds.list in the user's data folder (see
 * velkar_almanac_user_data_dir), the one in the data folder installed
 * beside this library (<prefix>/share/velkar; for a library of the build
 * tree, the source tree's data/ folder, which an installed library never
 * reads), the system's /usr/share/zoneinfo/leap-seconds.list, and the
 * built-in copy; of those that can be read, the one with the latest expiry
 * is taken (the first in that order among equals), so a stale copy never
 * hides a newer one.  Earth orientation files: VELKAR_EOP, then
 * finals2000A.all in the user's data folder, then the installed C04
 * series; the one whose data reach furthest is taken, with the earlier
 * days of another that joins it before its first day (finals2000A.all
 * begins in 1973, the C04 series in 1962).  A variable that
 * names a file that cannot be read or parsed is an error of
 * velkar_almanac_open; a file found elsewhere that cannot is passed over.
 * These functions return the path the default takes, NULL for the built-in
 * leap-second table or when no Earth orientation file is found (the
 * environment's own string when the variable's file is taken, valid until
 * the variable changes; otherwise a string kept for the life of the
 * process, the same pointer at every call that takes that file).  Files
 * are read again only when they change.  Safe to call from several threads
 * at once. */
VELKAR_ALMANAC_API const char *velkar_almanac_default_leap_path(void);
VELKAR_ALMANAC_API const char *velkar_almanac_default_eop_path(void);

/* The user's data folder, where `velkar data update` writes:
 * $XDG_DATA_HOME/velkar, else $HOME/.local/share/velkar.  0 with out
 * holding it; VELKAR_ALMANAC_E_ARGUMENT when neither variable is set, out
 * is NULL or out_size too small. */
VELKAR_ALMANAC_API int velkar_almanac_user_data_dir(char *out, size_t out_size);

/* Where a table of the default lookup was found (velkar_data_table.place). */
enum {
    VELKAR_DATA_FROM_ENVIRONMENT = 0, /* VELKAR_LEAP_SECONDS or VELKAR_EOP */
    VELKAR_DATA_FROM_USER = 1,        /* the user's data folder */
    VELKAR_DATA_FROM_INSTALLED = 2,   /* the data installed beside this library */
    VELKAR_DATA_FROM_SYSTEM = 3,      /* the system's tzdata copy */
    VELKAR_DATA_FROM_BUILTIN = 4      /* compiled into this library */
};

/* Kinds of time-data table. */
enum { VELKAR_DATA_LEAP_SECONDS = 0, VELKAR_DATA_EOP = 1 };

/* One table the default lookup sees. */
typedef struct velkar_data_table {
    int kind;          /* VELKAR_DATA_LEAP_SECONDS or _EOP */
    int place;         /* VELKAR_DATA_FROM_* */
    char path[512];    /* the file (empty for the built-in table) */
    int in_use;        /* 1: the table velkar_almanac_open takes by default */
    char problem[256]; /* why the file cannot be used; empty when it can */
    double expiry_jd;  /* leap-second table: UTC Julian date of its expiry,
                          0 when it states none */
    double updated_jd; /* leap-second table: of its last update, 0 when none */
    double first_mjd;  /* Earth orientation: first and last day (MJD) */
    double last_mjd;
    int eop_format;       /* VELKAR_EOP_* */
    double modified_unix; /* the file's modification time, seconds since
                             1970-01-01 (0 for the built-in table) */
} velkar_data_table;

/* Every leap-second table and Earth orientation file the default lookup
 * sees (the leap-second tables first, each kind in the lookup's order),
 * with the one in use marked.  0 with *count records in out;
 * VELKAR_ALMANAC_E_CAPACITY when more than capacity were found (*count
 * then holds the number needed; 16 always suffice);
 * VELKAR_ALMANAC_E_IO with msg when a VELKAR_* variable names a file that
 * cannot be used; VELKAR_ALMANAC_E_ARGUMENT for a null count, or a null
 * out with a capacity. */
VELKAR_ALMANAC_API int velkar_almanac_data_tables(velkar_data_table *out, int capacity, int *count,
                                                  char *msg, size_t msg_size);

/* Fetching current time data.  velkar_almanac_data_url: the address a kind
 * (VELKAR_DATA_EOP: the IERS Rapid Service's finals2000A.all, observed
 * values and a year of predictions; VELKAR_DATA_LEAP_SECONDS: the IERS
 * leap-seconds.list) is fetched from by default: the environment variable
 * VELKAR_EOP_URL or VELKAR_LEAP_SECONDS_URL when set, else the published
 * https://datacenter.iers.org/data/9/finals2000A.all and
 * https://hpiers.obspm.fr/iers/bul/bulc/ntp/leap-seconds.list; NULL for
 * another kind.  The string is static or the environment's. */
VELKAR_ALMANAC_API const char *velkar_almanac_data_url(int kind);

typedef struct velkar_data_fetch {
    const char *url;          /* NULL or "": velkar_almanac_data_url(kind) */
    const char *dest_dir;     /* NULL or "": the user's data folder */
    double connect_timeout_s; /* seconds to connect; 0: 20 */
    double total_timeout_s;   /* seconds for the whole transfer; 0: 300 */
} velkar_data_fetch;

/* Downloads one table (kind VELKAR_DATA_EOP or _LEAP_SECONDS; f may be
 * NULL for every default) into the folder as finals2000A.all or
 * leap-seconds.list (the folder is created when missing; HTTP and HTTPS,
 * redirects followed, at most 64 MiB).  The download goes to a temporary
 * file beside the old one and replaces it (by rename) only when it was
 * received whole and reads as a sound file of its kind: every line in
 * form, dates increasing, values finite and in range, and for the
 * leap-second table an expiry still to come.  0 with path_out holding the
 * file written; VELKAR_ALMANAC_E_IO (no answer within the timeouts, an
 * HTTP error status, a transfer cut short, a folder that cannot be
 * written) or VELKAR_ALMANAC_E_FORMAT (a download that is not a sound
 * file) with msg naming the address and the fault, the old file then
 * untouched; VELKAR_ALMANAC_E_ARGUMENT for an unknown kind, a timeout that
 * is not a number, or no user data folder.  Blocks for up to the total
 * timeout; safe to call from several threads (for different folders). */
VELKAR_ALMANAC_API int velkar_almanac_data_update(int kind, const velkar_data_fetch *f,
                                                  char *path_out, size_t path_size, char *msg,
                                                  size_t msg_size);

/* Opens an almanac.  leap_path: a leap-seconds.list file, NULL for the
 * default (the built-in table when no file is found), or "" for the
 * built-in table.  eop_path: a C04 or finals2000A file (recognised by
 * content), NULL for the default, or "" for none (the Delta T model for
 * every date).  A file named explicitly, or by VELKAR_LEAP_SECONDS or
 * VELKAR_EOP, that cannot be used is an error: not a regular file (a FIFO,
 * a device, a folder; refused before any read), larger than 64 MiB, or
 * text the reader refuses (see the README's "Time-data files"); the
 * installed default that cannot be read is passed over.  0 with *out
 * set; VELKAR_ALMANAC_E_IO or _E_FORMAT with *out NULL and msg naming the
 * file and what is wrong otherwise. */
VELKAR_ALMANAC_API int velkar_almanac_open(const char *leap_path, const char *eop_path,
                                           velkar_almanac **out, char *msg, size_t msg_size);

/* Frees an almanac (NULL is ignored). */
VELKAR_ALMANAC_API void velkar_almanac_close(velkar_almanac *alm);

/* Describes the tables of an almanac: where each came from and what it
 * spans.  0 with *out filled; VELKAR_ALMANAC_E_ARGUMENT for a null
 * pointer, *out then untouched. */
VELKAR_ALMANAC_API int velkar_almanac_get_sources(const velkar_almanac *alm,
                                                  velkar_almanac_sources *out);

/* TAI - UTC in seconds at the UTC Julian date jd_utc.  From 1972 on, the
 * leap-second table; from 1961 to 1972 the published offsets and drift
 * rates of the rubber-second era (UTC was then steered by frequency
 * offsets and small steps); before 1961 (UTC undefined) UTC is taken as
 * UT1 and the function returns VELKAR_ALMANAC_E_RANGE with *seconds NaN.
 * A date past the table's expiry gives 0 with the last value and a
 * warning in msg. */
VELKAR_ALMANAC_API int velkar_almanac_tai_minus_utc(const velkar_almanac *alm, double jd_utc,
                                                    double *seconds, char *msg, size_t msg_size);

/* Delta T = TT - UT1 (seconds) of the Espenak and Meeus (2006) polynomial
 * expressions at the decimal year `year`: their pieces from -500 to 2150,
 * and outside that the long-term parabola -20 + 32 u^2,
 * u = (year - 1820) / 100. */
VELKAR_ALMANAC_API double velkar_almanac_delta_t_model(double year);

/* Where the Earth orientation values of an instant came from
 * (velkar_instant.dut1_source, pole_source and cel_pole_source; the
 * *source of velkar_almanac_eop and velkar_almanac_cel_pole). */
enum {
    VELKAR_EOP_FROM_DATA = 0,     /* interpolated in the Earth orientation
                                     file */
    VELKAR_EOP_FROM_MODEL = 1,    /* Delta T model, polar motion zero */
    VELKAR_EOP_FROM_OVERRIDE = 2, /* values given by the caller */
    VELKAR_EOP_FROM_HELD = 3,     /* after the file's last day: its last
                                     values, held (the pole, dX, dY) */
    VELKAR_EOP_FROM_PREDICTED = 4 /* after the file's last day: UT1 - UTC
                                     predicted from the data's last year */
};

/* Time scales of an input date. */
enum {
    VELKAR_SCALE_UTC = 0,
    VELKAR_SCALE_TAI = 1,
    VELKAR_SCALE_TT = 2,
    VELKAR_SCALE_TDB = 3,
    VELKAR_SCALE_UT1 = 4
};

/* Values the caller imposes on an instant: a flag and a value each. */
typedef struct velkar_eop_override {
    int have_dut1; /* nonzero: use dut1 for UT1 - UTC */
    double dut1;   /* seconds */
    int have_pole; /* nonzero: use pole_x, pole_y */
    double pole_x; /* arcseconds */
    double pole_y;
} velkar_eop_override;

/* One instant in every time scale, with the Earth orientation of it. */
typedef struct velkar_instant {
    double jd_utc; /* Julian dates */
    double jd_tai;
    double jd_tt;
    double jd_tdb;
    double jd_ut1;
    double tai_minus_utc; /* seconds */
    double tt_minus_utc;
    double ut1_minus_utc;
    double delta_t; /* TT - UT1 */
    double tdb_minus_tt;
    double pole_x; /* arcseconds */
    double pole_y;
    int utc_defined;    /* 0 before 1961: jd_utc is then UT1 */
    int leap_expired;   /* 1 when past the leap table's expiry */
    int dut1_source;    /* VELKAR_EOP_FROM_* for UT1 - UTC */
    int pole_source;    /* VELKAR_EOP_FROM_* for the pole */
    double cel_pole_dx; /* celestial-pole offsets dX, dY of the
                           Earth orientation data, arcseconds (0
                           outside it); applied by the place and event
                           functions under VELKAR_MODEL_IAU2006 */
    double cel_pole_dy;
    int cel_pole_source; /* VELKAR_EOP_FROM_DATA, _HELD or _MODEL
                            (zero) */
    double jd_tt_low;    /* what the double jd_tt drops of the TT
                            date the conversion from jd gives (days,
                            |jd_tt_low| within a few ulp of jd_tt):
                            TT is jd_tt + jd_tt_low, the two parts
                            for velkar_planet_place_2part and the other
                            two-part functions; 0 for a TT date given
                            as TT, and on a leap second's day */
    double jd_ut1_low;   /* the same of jd_ut1: UT1 = TT - delta_t is
                            jd_ut1 + jd_ut1_low */
} velkar_instant;

/* Fills an instant from the Julian date jd in scale (VELKAR_SCALE_*).
 * Conversions between TT, TDB and UTC invert each other to better than
 * 1 microsecond.  ov may be NULL.  0 on success (msg may hold a warning:
 * past the leap table's expiry, before 1961, more than a year past the
 * Earth orientation data's end); VELKAR_ALMANAC_E_ARGUMENT for
 * an unknown scale or a date that is not a finite number. */
VELKAR_ALMANAC_API int velkar_almanac_instant(const velkar_almanac *alm, int scale, double jd,
                                              const velkar_eop_override *ov, velkar_instant *out,
                                              char *msg, size_t msg_size);

/* UT1 - UTC (seconds) and polar motion (arcseconds) at the UTC Modified
 * Julian date mjd_utc from the Earth orientation data, interpolated
 * linearly between daily values.  0 with *source (of UT1 - UTC)
 * VELKAR_EOP_FROM_DATA inside the data's span.  After the data's last
 * day: 0 with VELKAR_EOP_FROM_PREDICTED, UT1 - UTC predicted in the form
 * of IERS Bulletin A, a + b (MJD - MJD0) - (UT2 - UT1): the last value,
 * plus the drift of UT2 - TAI fitted over the data's last year (bounded
 * to 3 ms a day), less the change of the seasonal term UT2 - UT1; carried
 * in UT1 - TAI, so a leap second after the data is counted and past the
 * leap-second table's expiry TAI - UTC keeps its last value (tried on the
 * C04 series the error is 0.007 s rms after a month, 0.02 s after three,
 * 0.08 s after a year, 0.2 s after two; beyond 0.6 s it is bent smoothly
 * back within the 0.9 s UTC keeps while the table is in force, and goes on
 * from there after its expiry); the pole held at its last value.
 * Ten years past the later of the data's end and the table's expiry the
 * prediction gives way, smoothly over 40 years, to the Delta T model.
 * Before the data, or without data: 0 with VELKAR_EOP_FROM_MODEL, the pole
 * zero, UT1 - UTC 0 before 1972 (UTC was steered within 0.1 s of UT1) and
 * from 1972 running, without a step in UT1, from +0.5 s after each leap
 * second of the table to -0.5 s before the next (back to 0 within 1.5 years
 * after the last), so within the 0.9 s that UTC keeps.  UT1 never steps:
 * UT1 - UTC changes by a whole second at a leap second only.
 * VELKAR_ALMANAC_E_ARGUMENT for a null pointer or a date that is not a
 * number. */
VELKAR_ALMANAC_API int velkar_almanac_eop(const velkar_almanac *alm, double mjd_utc, double *dut1,
                                          double *pole_x, double *pole_y, int *source);

/* The celestial-pole offsets dX, dY (arcseconds; the IERS series' offsets
 * of the celestial intermediate pole from the IAU 2006/2000A model, given
 * in arcseconds by the C04 files and in milliarcseconds by finals2000A,
 * whose Bulletin A values are read) at the UTC Modified Julian date
 * mjd_utc, interpolated, held or zero by the rule and with the *source of
 * velkar_almanac_eop.  A finals2000A day without them holds the last
 * given.  0, or VELKAR_ALMANAC_E_ARGUMENT as velkar_almanac_eop. */
VELKAR_ALMANAC_API int velkar_almanac_cel_pole(const velkar_almanac *alm, double mjd_utc,
                                               double *dx, double *dy, int *source);

/* The celestial-pole offsets dX, dY (arcseconds) and their source at the
 * TT Julian date jd_tt: bit for bit the cel_pole_dx, cel_pole_dy and
 * cel_pole_source that velkar_almanac_instant gives for that date in
 * VELKAR_SCALE_TT, without forming the other scales (for the places under
 * VELKAR_MODEL_IAU2006 at many dates).  0, or VELKAR_ALMANAC_E_ARGUMENT for
 * a null pointer or a date that is not a finite number (outputs untouched). */
VELKAR_ALMANAC_API int velkar_almanac_cel_pole_tt(const velkar_almanac *alm, double jd_tt,
                                                  double *dx, double *dy, int *source);

/* ------------------------------------------------------------------ */
/* Calendar text                                                       */
/* ------------------------------------------------------------------ */

/* UTC Julian dates.  A UTC Julian date counts the days of UTC: on a day
 * with a leap second the fraction of the day runs over its 86401 seconds
 * (so 23:59:60.5 is day + 86399.5 / 86401, still before the next day);
 * on every other day it is the ordinary Julian date.  Every jd_utc of this
 * library (inputs and outputs) is of this kind.
 *
 * Calendar dates are of the proleptic Gregorian calendar, years counted
 * astronomically (0 is 1 BC, -1 is 2 BC).
 *
 * Parses a date: ISO 8601 ("2026-12-20T21:00:00Z", "2026-12-20 21:00",
 * a numeric offset such as "+01:00", a date alone meaning 0h UTC, seconds
 * 60 at 23:59 UTC of a leap-second day) of the years -4712 to 9999 (a sign
 * and up to six digits are read, and other years refused with the range),
 * "now" (the system clock), or a Julian date 0 to 100000000 with its scale
 * ("jd:2460000.5" UTC, "tt:", "tdb:", "ut1:", "tai:"), which reaches the
 * years -4713 to 269078.  Text longer than VELKAR_ALMANAC_MAX_DATE_TEXT
 * characters is refused before it is read.  Writes the scale and the
 * Julian date.  0 on success; VELKAR_ALMANAC_E_ARGUMENT with a message
 * naming what is wrong and the accepted forms otherwise. */
#define VELKAR_ALMANAC_MAX_DATE_TEXT 64
VELKAR_ALMANAC_API int velkar_almanac_parse_date(const velkar_almanac *alm, const char *text,
                                                 int *scale, double *jd, char *msg,
                                                 size_t msg_size);

/* As velkar_almanac_parse_date, but an ISO 8601 date and time without an
 * offset (no "Z", "UTC" or "+hh:mm") is a clock time of the time zone
 * `zone` (a name as velkar_almanac_zone_name takes it), and a date alone
 * is the first moment of that day there (0h, or the end of a gap where
 * the clocks skip midnight).  A clock time skipped when daylight saving
 * begins is refused with a message; one that occurs twice when it ends is
 * taken at its earlier occurrence (the offset before the change).  Text
 * with an offset, "now" and Julian dates read as velkar_almanac_parse_date
 * reads them.  0, or VELKAR_ALMANAC_E_ARGUMENT (an unknown zone too). */
VELKAR_ALMANAC_API int velkar_almanac_parse_date_in_zone(const velkar_almanac *alm,
                                                         const char *text, const char *zone,
                                                         int *scale, double *jd, char *msg,
                                                         size_t msg_size);

/* Formats a UTC instant as ISO 8601 "YYYY-MM-DDTHH:MM:SS[.fff]Z" with
 * `decimals` (0..6) digits of seconds; a time inside a leap second prints
 * as :60.  Years 0 to 9999 print with four digits, others in the ISO 8601
 * expanded form: a sign and at least four digits ("-5000-02-28...",
 * "+269078-..."), always a valid date of the proleptic Gregorian calendar.
 * out holds at least 40 bytes.  0 on success; VELKAR_ALMANAC_E_ARGUMENT
 * (out untouched) for a null pointer, out_size under 40, decimals outside
 * 0..6 or a date that is not a finite number within +-1e9 days. */
VELKAR_ALMANAC_API int velkar_almanac_format_utc(const velkar_almanac *alm, double jd_utc,
                                                 int decimals, char *out, size_t out_size);

/* As velkar_almanac_format_utc, but the clock time of UTC +
 * utc_offset_hours (east positive, within +-24, rounded to the second) and
 * the offset in place of "Z": "2026-12-21T23:00:00+01:00" (a leap second
 * prints as :60 in the minute it falls in there).  0, or
 * VELKAR_ALMANAC_E_ARGUMENT as velkar_almanac_format_utc and for an offset
 * that is not a number or beyond +-24 hours. */
VELKAR_ALMANAC_API int velkar_almanac_format_offset(const velkar_almanac *alm, double jd_utc,
                                                    double utc_offset_hours, int decimals,
                                                    char *out, size_t out_size);

/* Formats a Julian date of a uniform scale (TT, TDB, TAI, UT1: every day
 * 86400 s) as "YYYY-MM-DDTHH:MM:SS[.fff]", years as velkar_almanac_format_utc
 * prints them.  0, or VELKAR_ALMANAC_E_ARGUMENT as it. */
VELKAR_ALMANAC_API int velkar_almanac_format_jd(double jd, int decimals, char *out,
                                                size_t out_size);

/* ------------------------------------------------------------------ */
/* Time zones                                                          */
/* ------------------------------------------------------------------ */

/* Time zones are those of the IANA tz database installed on the system
 * (/usr/share/zoneinfo, Debian's tzdata), read through the date library's
 * tz.h; nothing is downloaded.  A zone is named by
 *  - "UTC" (also "Z"), which needs no database;
 *  - "local": the zone of the environment's TZ (":Europe/Oslo",
 *    "Europe/Oslo" or a path into /usr/share/zoneinfo), else the system's
 *    /etc/localtime;
 *  - an IANA name such as "Europe/Oslo" or "America/Santiago".
 * Offsets follow the database's history of each zone; past its last
 * listed change (for most zones in 2037) the last offset holds, and
 * outside the years -4712 to 9999 the offset at the nearer end.
 *
 * velkar_almanac_zone_name: the IANA name a zone name gives ("local"
 * resolved, "UTC" for UTC) into name.  0, or VELKAR_ALMANAC_E_ARGUMENT
 * for a null pointer or a zone the database does not hold (msg says so
 * and how to name one), name then untouched.
 *
 * velkar_almanac_zone_offset_at: the offset of the zone from UTC at the
 * UTC Julian date jd_utc, hours east (daylight saving included).  0, or
 * VELKAR_ALMANAC_E_ARGUMENT (unknown zone, a null pointer, a date that is
 * not a finite number), *utc_offset_hours then untouched.
 *
 * velkar_almanac_zone_day: the span of the local day of the zone that
 * date_text names, from start_hour (0 <= start_hour < 24, local clock
 * hours) of that day to start_hour of the next, as UTC Julian dates
 * *jd_utc_from, *jd_utc_to (a day of 23 or 25 hours across a change of
 * daylight saving; a start the clocks skip moves to the end of the gap).
 * A calendar date alone ("YYYY-MM-DD") names that local day; any other
 * form of velkar_almanac_parse_date_in_zone names an instant (formed with
 * the overrides ov, which may be NULL), and the day is the one that holds
 * it, counted from start_hour (start_hour 12 gives the night that holds
 * it, noon to noon).  0 on success, msg then empty or holding the
 * instant's warning; VELKAR_ALMANAC_E_ARGUMENT for a null pointer, a
 * start hour outside its range, an unknown zone or a date that does not
 * parse, the outputs then untouched. */
VELKAR_ALMANAC_API int velkar_almanac_zone_name(const char *zone, char *name, size_t name_size,
                                                char *msg, size_t msg_size);
VELKAR_ALMANAC_API int velkar_almanac_zone_offset_at(const char *zone, double jd_utc,
                                                     double *utc_offset_hours, char *msg,
                                                     size_t msg_size);
VELKAR_ALMANAC_API int velkar_almanac_zone_day(const velkar_almanac *alm, const char *date_text,
                                               const char *zone, double start_hour,
                                               const velkar_eop_override *ov, double *jd_utc_from,
                                               double *jd_utc_to, char *msg, size_t msg_size);

/* Local days.  A local day runs from local midnight to local midnight,
 * local time being UTC + utc_offset_hours (a whole or fractional number of
 * hours, east positive, within +-14).
 *
 * velkar_almanac_zone_offset: the offset of the standard zone a site's
 * longitude (degrees, east positive) falls in, round(longitude / 15) hours
 * (halves away from zero), never -0; NaN for a longitude that is not a
 * number.  It is what the program and the Python package take when no
 * offset is given.
 *
 * velkar_almanac_local_midnight: the UTC Julian date of the local midnight
 * that begins the local day holding the UTC Julian date jd_utc.
 *
 * velkar_almanac_local_day: the UTC Julian date *jd_utc_start of the local
 * midnight that begins the local day date_text names.  A calendar date
 * alone ("YYYY-MM-DD") names that local day; any other form of
 * velkar_almanac_parse_date names an instant (formed with the overrides ov,
 * which may be NULL), and the local day is the one that holds it.  0 on
 * success, msg then empty or holding the instant's warning (see
 * velkar_almanac_instant); VELKAR_ALMANAC_E_ARGUMENT for a null pointer,
 * an offset beyond +-14 hours or not a number, or a date that does not
 * parse (msg as velkar_almanac_parse_date gives it), *jd_utc_start then
 * untouched. */
VELKAR_ALMANAC_API double velkar_almanac_zone_offset(double longitude_degrees);
VELKAR_ALMANAC_API double velkar_almanac_local_midnight(double jd_utc, double utc_offset_hours);
VELKAR_ALMANAC_API int velkar_almanac_local_day(const velkar_almanac *alm, const char *date_text,
                                                double utc_offset_hours,
                                                const velkar_eop_override *ov, double *jd_utc_start,
                                                char *msg, size_t msg_size);

/* ------------------------------------------------------------------ */
/* Sites                                                               */
/* ------------------------------------------------------------------ */

typedef struct velkar_observatory {
    char name[48]; /* short name, the one accepted by --site */
    char full_name[96];
    double latitude;    /* degrees, north positive */
    double longitude;   /* degrees, east positive */
    double height;      /* metres above the ellipsoid */
    char time_zone[40]; /* IANA name of its civil time zone */
} velkar_observatory;

/* The built-in observatories carry the IANA zone of their civil time,
 * which the program and the Python package use for a site given by name.
 * Number of built-in observatories, and entry i (0-based): 0 with *out
 * filled, VELKAR_ALMANAC_E_ARGUMENT (out untouched) for i out of range or
 * a null out. */
VELKAR_ALMANAC_API int velkar_almanac_observatory_count(void);
VELKAR_ALMANAC_API int velkar_almanac_observatory(int i, velkar_observatory *out);

/* Parses a site: "LAT,LON[,HEIGHT_M]" (degrees, east positive; metres;
 * spaces around the numbers allowed, as in "19.82, -155.47, 4205") or the
 * name of a built-in observatory (case-insensitive).  Writes latitude,
 * longitude and height into site (temperature 10 C and pressure 1010 mbar
 * are set as defaults); name (may be NULL) receives the observatory's
 * short name, or "" for coordinates.  0 on success;
 * VELKAR_ALMANAC_E_ARGUMENT with a message (latitude beyond +-90, with the
 * hint that latitude comes first; longitude beyond +-180, which is not
 * wrapped; height outside -500..100000 m; a number that does not parse; an
 * unknown name). */
VELKAR_ALMANAC_API int velkar_almanac_parse_site(const char *text, site_info *site, char *name,
                                                 size_t name_size, char *msg, size_t msg_size);

/* ------------------------------------------------------------------ */
/* Stars                                                               */
/* ------------------------------------------------------------------ */

/* Star catalog values in the units catalogs use: ICRS right ascension and
 * declination in degrees, proper motion in mas/yr with the right
 * ascension component multiplied by cos(dec), parallax in mas, radial
 * velocity in km/s, at the Julian epoch `epoch` (years, e.g. 2000.0 or
 * 2016.0). */
typedef struct velkar_catalog_star {
    char name[52];
    double ra_deg;
    double dec_deg;
    double pmra_mas; /* mu_alpha* = mu_alpha cos(dec) */
    double pmdec_mas;
    double parallax_mas;
    double rv_kms;
    double epoch;
} velkar_catalog_star;

/* Converts a star in catalog units to a libvelkar entry at epoch and
 * equinox J2000.0: units converted (pm_ra to seconds of time per Julian
 * century, pm_dec to arcseconds per century, parallax to arcseconds), then
 * for an epoch other than 2000.0 the entry moved along its space motion
 * with transform_cat option 1.  The library's frame is the mean equator
 * and equinox of J2000.0; ICRS coordinates are taken in it as they are
 * (no frame bias).  0 on success; VELKAR_ALMANAC_E_ARGUMENT for a
 * coordinate that is not finite, a declination beyond +-90 or a right
 * ascension outside [0, 360] (message says which). */
VELKAR_ALMANAC_API int velkar_almanac_catalog_to_entry(const velkar_catalog_star *in,
                                                       cat_entry *out, char *msg, size_t msg_size);

/* A star of the built-in catalog of the stars with IAU names (the IAU
 * Working Group on Star Names' list): catalog values (above, epoch 2000.0,
 * ICRS) and its visual magnitude.  Source: SIMBAD astrometry (Hipparcos,
 * 2007 reduction) as compiled in the Swiss Ephemeris fixed-star file
 * sefstars.txt (2018); the names and constellations as Stellarium's
 * western sky culture carries the IAU's list (see data/README.md). */
typedef struct velkar_bright_star {
    velkar_catalog_star star;
    double vmag;
    char designation[16]; /* Bayer designation, e.g. "alpha CMa" */
} velkar_bright_star;

/* Number of stars in the catalog (every named star with astrometry). */
VELKAR_ALMANAC_API int velkar_almanac_bright_star_count(void);
/* Entry i (0-based, brightest first, equal magnitudes by name): 0 with
 * *out filled, VELKAR_ALMANAC_E_ARGUMENT (out untouched) for i out of
 * range or a null out. */
VELKAR_ALMANAC_API int velkar_almanac_bright_star(int i, velkar_bright_star *out);
/* Entry i's Hipparcos number and the constellation the IAU's list gives
 * it (IAU abbreviation, e.g. "UMi"); either pointer may be null.  0 with
 * them filled, VELKAR_ALMANAC_E_ARGUMENT (untouched) for i out of range. */
VELKAR_ALMANAC_API int velkar_almanac_bright_star_catalog(int i, int *hip, char constellation[4]);
/* Index of the star called name, or -1: its IAU name or its designation
 * ("alpha UMi") compared as velkar_almanac_fold_name folds them (no case,
 * blanks, punctuation or diacritics), or "HIP N" / "HIPN" for its
 * Hipparcos number. */
VELKAR_ALMANAC_API int velkar_almanac_find_bright_star(const char *name);
/* name as the almanac compares object names, into out (UTF-8, NUL ended):
 * ASCII letters in lower case and digits; Latin letters with diacritics
 * (U+00C0 to U+017F) folded to ASCII ("Alnaʼir" and "Al Nair" both give
 * "alnair", "ß" gives "ss"); blanks, punctuation, modifier letters and
 * combining marks dropped; other characters kept.  0 on success;
 * VELKAR_ALMANAC_E_ARGUMENT for a null argument or when out_size is too
 * small (out then empty if it has room for the NUL). */
VELKAR_ALMANAC_API int velkar_almanac_fold_name(const char *name, char *out, size_t out_size);
/* Short text naming the bright-star list's source (static). */
VELKAR_ALMANAC_API const char *velkar_almanac_bright_star_source(void);

/* ------------------------------------------------------------------ */
/* Comets and asteroids: the record of one body                       */
/* ------------------------------------------------------------------ */

/* Kinds of small body (velkar_minor_body.kind). */
enum { VELKAR_MINOR_ASTEROID = 0, VELKAR_MINOR_COMET = 1 };

/* Forms of element file (velkar_almanac_minor_form), told by content. */
enum {
    VELKAR_MINOR_SBDB_JSON = 1, /* JPL Small-Body Database query API: an
                                   object with "fields" and "data" */
    VELKAR_MINOR_MPC_JSON = 2,  /* Minor Planet Center comet elements,
                                   CometEls.json: an array of objects */
    VELKAR_MINOR_MPCORB = 3,    /* MPC asteroid elements, MPCORB.DAT fixed
                                   columns (header before the ----- line) */
    VELKAR_MINOR_MPC_COMETS = 4 /* MPC comet elements, CometEls.txt fixed
                                   columns */
};

/* One comet or asteroid of an element file.  Angles in degrees, referred
 * to the ecliptic and equinox of J2000.0; dates TDB Julian dates (the
 * MPC's TT epochs are taken as TDB: they differ by under 2 ms).  A value
 * the file does not give is NaN.
 *   name: the body's name ("Ceres", "Halley"; empty when it has none);
 *   designation: as the file writes it ("A801 AA", "2007 TA418", "1P",
 *     "C/1995 O1", "73P-B"; an MPC packed designation is unpacked, and
 *     kept packed when it is of no form known here);
 *   full_name: the file's whole label, trimmed ("1 Ceres (A801 AA)",
 *     "C/1995 O1 (Hale-Bopp)");
 *   number: the asteroid's or periodic comet's number, 0 when none.
 *   a, mean_anomaly, epoch: the semimajor axis (AU), mean anomaly and its
 *     epoch when the file gives them (asteroids); q and tp the perihelion
 *     distance (AU) and time as the file gives them (comets; asteroids'
 *     from the conversion to orbit when the file has none).
 *   orbit: the two-body elements the library places (velkar.h).
 *   h, g: the asteroid's absolute magnitude and slope parameter of the IAU
 *     H, G system (g 0.15 when the file leaves it blank, as is usual);
 *   m1, k1: the comet's total-magnitude law m = m1 + 5 log10 D +
 *     k1 log10 r.  SBDB files give M1 and not K1: k1 is then 10 (brightness
 *     as r^-4, the customary default).  MPC comet files give the absolute
 *     magnitude and a slope parameter G as k1 = 2.5 G.
 *   m2, k2: the nuclear magnitude law the same way (k2 5 when not given). */
typedef struct velkar_minor_body {
    char name[48];
    char designation[32];
    char full_name[96];
    long number;
    int kind; /* VELKAR_MINOR_* */
    double a, e, q, i, node, peri, mean_anomaly, tp, epoch;
    velkar_orbit orbit;
    double h, g, m1, k1, m2, k2;
} velkar_minor_body;

/* ------------------------------------------------------------------ */
/* Places of objects                                                   */
/* ------------------------------------------------------------------ */

/* An object to place: a body of the ephemeris, a star, or a comet or
 * asteroid on its two-body orbit (placed by velkar_orbit_place). */
enum {
    VELKAR_OBJECT_BODY = 0,
    VELKAR_OBJECT_STAR = 1,
    VELKAR_OBJECT_ORBIT = 2,
    VELKAR_OBJECT_SOURCE = 3 /* a body whose barycentric states a velkar_source
                                gives, such as a small-body SPK file's
                                (velkar_ephem_body_source) */
};

typedef struct velkar_object {
    int type;          /* VELKAR_OBJECT_* */
    short body_number; /* 1 Mercury ... 9 Pluto, 10 Sun, 11 Moon */
    cat_entry star;    /* the library entry (epoch J2000.0) */
    char name[52];
    velkar_minor_body minor; /* VELKAR_OBJECT_ORBIT: its elements
                                (minor.orbit) and magnitude laws */
    velkar_source source;    /* VELKAR_OBJECT_SOURCE: its states (what
                                source.context reaches must outlive the
                                object's use); no magnitude is known */
} velkar_object;

/* Fills obj for the comet or asteroid b (VELKAR_OBJECT_ORBIT, named by
 * its name, else its designation, else its full name).  0;
 * VELKAR_ALMANAC_E_ARGUMENT for a NULL argument. */
VELKAR_ALMANAC_API int velkar_almanac_object_from_minor(const velkar_minor_body *b,
                                                        velkar_object *obj);

/* Fills obj for a body name (Sun, Moon, Mercury ... Pluto,
 * case-insensitive) or, failing that, a bright star's name.  0 on success;
 * VELKAR_ALMANAC_E_ARGUMENT when the name is neither. */
VELKAR_ALMANAC_API int velkar_almanac_object_by_name(const char *name, velkar_object *obj,
                                                     char *msg, size_t msg_size);

/* Kinds of place: the library's VELKAR_APPARENT ... VELKAR_LOCAL, under
 * the almanac's older names too.  Refraction modes: the library's
 * VELKAR_REFRACTION_*. */
enum {
    VELKAR_PLACE_APPARENT = VELKAR_APPARENT,
    VELKAR_PLACE_VIRTUAL = VELKAR_VIRTUAL,
    VELKAR_PLACE_ASTROMETRIC = VELKAR_ASTROMETRIC,
    VELKAR_PLACE_TOPOCENTRIC = VELKAR_TOPOCENTRIC,
    VELKAR_PLACE_LOCAL = VELKAR_LOCAL
};

/* The names of the program's and the Python package's interfaces for the
 * library's codes, so that every front end spells them alike.
 *   place kinds:      "apparent", "virtual", "astrometric", "topocentric",
 *                     "local" (VELKAR_APPARENT ... VELKAR_LOCAL)
 *   models:           "iau1980", "iau2006" (VELKAR_MODEL_*)
 *   refraction modes: "none", "standard", "site" (VELKAR_REFRACTION_*)
 * The _name functions give the static name of a code, NULL for a code
 * that is none of these.  The _by_name functions give the code of a name
 * (in any case: "Apparent" and "IAU2006" are taken), -1 for any other
 * text or NULL. */
VELKAR_ALMANAC_API const char *velkar_almanac_place_name(int place);
VELKAR_ALMANAC_API int velkar_almanac_place_by_name(const char *name);
VELKAR_ALMANAC_API const char *velkar_almanac_model_name(int model);
VELKAR_ALMANAC_API int velkar_almanac_model_by_name(const char *name);
VELKAR_ALMANAC_API const char *velkar_almanac_refraction_name(int mode);
VELKAR_ALMANAC_API int velkar_almanac_refraction_by_name(const char *name);

/* The state of the sky at a site by the geometric altitude of the Sun's
 * centre (degrees, without refraction): "day" above -0.833 (the upper limb
 * above the horizon with the standard 34' of refraction), then
 * "civil_twilight" above -6, "nautical_twilight" above -12,
 * "astronomical_twilight" above -18, and "night".  Static names; NULL for
 * a NaN altitude. */
VELKAR_ALMANAC_API const char *velkar_almanac_sky_state(double sun_altitude_degrees);

/* The constellation a place lies in, by the IAU boundaries (Delporte 1930)
 * as tabulated by Roman (1987, CDS VI/42): ra_hours (any finite value, taken
 * modulo 24) and dec_degrees (-90 to 90) on the mean equator and equinox of
 * jd_tt (a TT Julian date; 2451545.0 for a place on the ICRS axes, whose
 * 23 mas frame bias is ignored).  The place is precessed to the equinox of
 * B1875.0, in which the boundaries run along arcs of constant right
 * ascension and declination, with the library's IAU 1976 precession
 * (Newcomb's, with which the boundaries were drawn, precesses some 1.1"
 * a century less: about 1.4" between 1875 and 2000, the size of the
 * table's own rounding, so that only places that close to a line can
 * differ), then looked up.  A point on a boundary belongs to the area on
 * its east (larger RA) and north side, to the rounding of the precession (a
 * point within 1e-9 arcsecond of a line may fall either side).
 * VELKAR_ALMANAC_OK with the IAU abbreviation ("CMa", "UMi", ...) and its
 * NUL in abbr; VELKAR_ALMANAC_E_ARGUMENT for a null abbr, a NaN or
 * infinite argument or a declination out of range, with abbr (when not
 * null) the empty string and the reason in msg. */
VELKAR_ALMANAC_API int velkar_almanac_constellation(double ra_hours, double dec_degrees,
                                                    double jd_tt, char abbr[4], char *msg,
                                                    size_t msg_size);
/* The same for a place of the kind place (VELKAR_APPARENT ... VELKAR_LOCAL,
 * as velkar_almanac_place gives it) at TT date jd_tt: astrometric, virtual
 * and local places are taken on the ICRS axes (mean equator and equinox of
 * J2000.0); apparent and topocentric ones on the true equator and equinox
 * of jd_tt, rotated back to the mean ones by the IAU 1980 nutation (the
 * IAU 2000A one differs by milliarcseconds) before the lookup.  Returns
 * and outputs as velkar_almanac_constellation, and
 * VELKAR_ALMANAC_E_ARGUMENT (abbr empty) for an unknown kind of place. */
VELKAR_ALMANAC_API int velkar_almanac_place_constellation(int place, double ra_hours,
                                                          double dec_degrees, double jd_tt,
                                                          char abbr[4], char *msg, size_t msg_size);

/* What a nonzero status of a star place (app_star ... local_star, and the
 * rows of velkar_star_places) or of a planet place (app_planet ...
 * local_planet, the rows of velkar_planet_places and _rows) means, in
 * words (static); NULL for a status these functions do not return. */
VELKAR_ALMANAC_API const char *velkar_almanac_star_status_text(int status);
VELKAR_ALMANAC_API const char *velkar_almanac_planet_status_text(int status);

/* A place, and with a site its horizon coordinates.  The horizon
 * coordinates always come from the topocentric place (true equator and
 * equinox of date, as seen from the site), whatever kind of place was
 * asked for. */
typedef struct velkar_place {
    double ra_hours; /* the place asked for */
    double dec_degrees;
    double distance_au;   /* geometric distance at the instant: the body and the
                             Earth (or the site) both at its TDB date, AU;
                             0 for a star */
    int has_site;         /* 1: the fields below are set */
    double topo_ra_hours; /* topocentric place */
    double topo_dec_degrees;
    double zenith_distance_degrees; /* observed (refracted when asked) */
    double azimuth_degrees;         /* from north through east, [0, 360) */
    double altitude_degrees;        /* 90 - zenith distance */
    double ra_refracted_hours;
    double dec_refracted_degrees;
    int above_horizon; /* altitude > 0 */
    /* The light time times c: the distance to where the body was when the
     * light seen at the instant left it, from the same origin as
     * distance_au (see velkar_almanac_light_time_distance); 0 for a star. */
    double light_time_distance_au;
} velkar_place;

/* The light-time distance (AU) of body body_number (1 Mercury ... 11 the
 * Moon, not 3) seen at TT date tjd from the Earth's centre (site NULL) or
 * from the site (delta_t = TT - UT1, seconds; polar motion left out, under
 * 15 m): c tau, tau the light time that solves c tau = |B(tdb - tau) -
 * O(tdb)| with B the body's and O the observer's barycentric positions,
 * iterated to 1e-14 day.  It is the distance to where the body was when
 * the light seen at the instant left it; the places' distance_au is
 * |B(tdb) - O(tdb)|, the geometric distance at the instant (Mars at 1 AU
 * differs by up to some 10^4 km).  Reads the ephemeris image registered
 * (as the places do).  0 with *distance_au set; VELKAR_ALMANAC_E_ARGUMENT
 * (a NULL output, another body number, a date or, with a site, a delta_t
 * that is not finite), VELKAR_ALMANAC_E_RANGE (the ephemeris cannot
 * deliver), VELKAR_ALMANAC_E_COMPUTE (no convergence), *distance_au 0. */
VELKAR_ALMANAC_API int velkar_almanac_light_time_distance(double tjd, double delta_t,
                                                          short body_number, const site_info *site,
                                                          double *distance_au);
/* The same for the body whose barycentric state source gives (a comet or
 * asteroid through velkar_orbit_source); its state function's failure
 * gives VELKAR_ALMANAC_E_RANGE, a NULL source or state function
 * VELKAR_ALMANAC_E_ARGUMENT. */
VELKAR_ALMANAC_API int velkar_almanac_source_light_time_distance(double tjd, double delta_t,
                                                                 const velkar_source *source,
                                                                 const site_info *site,
                                                                 double *distance_au);

/* Writes into msg (msg_size bytes, cut to fit) the message for an instant
 * (jd_utc, the UTC Julian date) the ephemeris eph cannot serve, in words:
 * "2100-01-01 00:00 UTC is outside the ephemeris (DE405): it covers
 * 1959-12-10 to 2060-01-30 (TDB JD 2436912.5 to 2473488.5)" (the file's
 * DE number when it states one; "the date" for a jd_utc that is not a
 * date).  0 on success; VELKAR_ALMANAC_E_ARGUMENT for a NULL eph, msg then
 * empty. */
VELKAR_ALMANAC_API int velkar_almanac_ephemeris_span_text(const velkar_ephem *eph, double jd_utc,
                                                          char *msg, size_t msg_size);

/* Places obj at instant t (place VELKAR_APPARENT ... VELKAR_LOCAL; site
 * may be NULL unless the place is topocentric or local; refraction
 * VELKAR_REFRACTION_*, applied to the horizon coordinates), under the
 * library's model choice
 * (velkar_model(); under IAU 2006 with the instant's celestial-pole
 * offsets, see "Models" above).  The ephemeris image must cover the
 * date: when eph is not NULL, velkar_ephem_use_date(eph, t->jd_tdb, image)
 * is called first; otherwise the caller has registered one.  0 on
 * success; VELKAR_ALMANAC_E_ARGUMENT (a place that needs a site without
 * one, an unknown place), VELKAR_ALMANAC_E_RANGE (the date outside the
 * ephemeris, or so near its start that a body's light left it before the
 * file begins; msg names the date and the span), VELKAR_ALMANAC_E_COMPUTE
 * (msg says what the library's status means). */
VELKAR_ALMANAC_API int velkar_almanac_place(const velkar_instant *t, const velkar_object *obj,
                                            int place, const site_info *site, int refraction,
                                            velkar_ephem *eph, JPLEphemType *image,
                                            velkar_place *out, char *msg, size_t msg_size);

/* ------------------------------------------------------------------ */
/* Physical ephemeris                                                  */
/* ------------------------------------------------------------------ */

/* How an object looks at an instant.  A value that does not apply or is
 * not known is NaN (phase_name NULL).
 *   magnitude: visual.  Mercury to Neptune by Mallama & Hilton (2018,
 *     Astronomy and Computing 25, 10): Saturn with its rings (sin B =
 *     sqrt(sin B_earth sin B_sun), the planetocentric latitudes of the
 *     Earth and the Sun over the ring plane, 0 when they are on opposite
 *     sides; the globe alone beyond 6.5 degrees of phase, never reached
 *     from the Earth), Uranus with its sub-latitude term, Neptune's secular
 *     brightening 1980-2000; Uranus' and Neptune's phase terms only beyond
 *     3.1 and 1.9 degrees, as the paper fits them.  Mercury beyond 170 and
 *     Venus beyond 179 degrees of phase, where the paper's fits end: NaN.
 *     Pluto: H = -1.01 plus 5 log10(r D), no phase term.  The Moon:
 *     Allen's phase law (Astrophysical Quantities, 3rd ed., 1973)
 *     -12.73 + 0.026|a| + 4e-9 a^4 at the mean distances, plus
 *     5 log10(r D / (1 AU x 384400 km)).  The Sun: -26.74 at 1 AU plus
 *     5 log10(D).  A star: the catalog V given (NaN when none).
 *   phase_angle_degrees: the angle Sun - object - Earth's centre (the
 *     Sun and stars: NaN).
 *   illuminated_fraction: (1 + cos phase angle) / 2 (NaN as above).
 *   elongation_degrees: the angle between the object and the Sun in their
 *     apparent geocentric places, positive east of the Sun (the object's
 *     ecliptic longitude of date ahead of the Sun's by less than 180
 *     degrees), negative west (the Sun: NaN).
 *   angular_diameter_arcsec: 2 asin(R / D), R the IAU WGCCRE 2015
 *     equatorial radius (Archinal et al. 2018), D the distance from the
 *     Earth's centre, or with a site from the site (topocentric); NaN for a
 *     star.
 *   age_days: the Moon's only: TT days since the last new Moon, the
 *     instant at which the Moon's apparent geocentric ecliptic longitude
 *     of date equalled the Sun's, found as velkar_almanac_sky_events finds
 *     it (one less than 90 s after the instant counts as at it: age 0);
 *     NaN when the month before the instant lies outside the ephemeris.
 *   phase_name: the Moon's only, by its elongation in longitude E
 *     (Moon minus Sun, [0, 360)): "new" within 6 degrees of 0 (about half
 *     a day either side), "first_quarter", "full", "last_quarter" within
 *     6 degrees of 90, 180, 270; between them "waxing_crescent",
 *     "waxing_gibbous", "waning_gibbous", "waning_crescent" (static). */
typedef struct velkar_physical {
    double magnitude;
    double phase_angle_degrees;
    double illuminated_fraction;
    double elongation_degrees;
    double angular_diameter_arcsec;
    double age_days;
    const char *phase_name;
} velkar_physical;

/* The physical ephemeris of obj at instant t, seen from the Earth's centre
 * or, for the angular diameter, from site when not NULL.  catalog_vmag: a
 * star's catalog V magnitude (NaN when the catalog has none; ignored for
 * a body).  Geometry from the almanac's own places (velkar_almanac_place:
 * astrometric places at their light-time distances for the phase angle
 * and the distances of the magnitudes, apparent places for the
 * elongations); eph and image as there.  0 on success with *out filled;
 * VELKAR_ALMANAC_E_ARGUMENT (a NULL argument), VELKAR_ALMANAC_E_RANGE and
 * VELKAR_ALMANAC_E_COMPUTE as for velkar_almanac_place (msg says why),
 * *out then all NaN. */
VELKAR_ALMANAC_API int velkar_almanac_physical(const velkar_instant *t, const velkar_object *obj,
                                               const site_info *site, double catalog_vmag,
                                               velkar_ephem *eph, JPLEphemType *image,
                                               velkar_physical *out, char *msg, size_t msg_size);

/* velkar_almanac_physical of obj at the n instants t[k] into out[k], with
 * status[k] (status may be NULL) its return value; the same values, but
 * that the Moon's age_days of the dates of one lunation come from one
 * search for the new Moon that begins it, so they may differ from the
 * one-date function's by up to the 1e-7 day the search refines a new Moon
 * to.  light_time_au (may be NULL): a body's light-time distance from the
 * Earth's centre at t[k] (AU, as velkar_almanac_light_time_distance gives
 * it without a site), computed for the phase anyway; NaN for a star or
 * where the body's astrometric place failed.  Returns 0 when every row
 * succeeded, else the status of the first that failed with msg its
 * message; VELKAR_ALMANAC_E_ARGUMENT with nothing written for a NULL t, obj
 * or out when n > 0. */
VELKAR_ALMANAC_API int velkar_almanac_physical_rows(size_t n, const velkar_instant *t,
                                                    const velkar_object *obj, const site_info *site,
                                                    double catalog_vmag, velkar_ephem *eph,
                                                    JPLEphemType *image, velkar_physical *out,
                                                    double *light_time_au, int *status, char *msg,
                                                    size_t msg_size);

/* ------------------------------------------------------------------ */
/* Events of the year: Moon phases, seasons, apsides, planets         */
/* ------------------------------------------------------------------ */

/* Kinds of event (velkar_sky_event.kind), and bit (1u << kind) masks of
 * them for velkar_almanac_sky_events. */
enum {
    VELKAR_SKY_NEW_MOON = 0,          /* the Moon's apparent geocentric ecliptic
                                         longitude of date minus the Sun's: 0 */
    VELKAR_SKY_FIRST_QUARTER = 1,     /* 90 degrees */
    VELKAR_SKY_FULL_MOON = 2,         /* 180 */
    VELKAR_SKY_LAST_QUARTER = 3,      /* 270 */
    VELKAR_SKY_MARCH_EQUINOX = 4,     /* the Sun's apparent geocentric
                                         ecliptic longitude of date: 0 */
    VELKAR_SKY_JUNE_SOLSTICE = 5,     /* 90 */
    VELKAR_SKY_SEPTEMBER_EQUINOX = 6, /* 180 */
    VELKAR_SKY_DECEMBER_SOLSTICE = 7, /* 270 */
    VELKAR_SKY_PERIGEE = 8,           /* the Moon's geocentric distance least */
    VELKAR_SKY_APOGEE = 9,            /* greatest */
    /* The planets, Mercury to Pluto, by the apparent geocentric ecliptic
       longitude of date of the planet minus the Sun's: */
    VELKAR_SKY_OPPOSITION = 10,               /* 180 degrees (Mars to Pluto) */
    VELKAR_SKY_CONJUNCTION = 11,              /* 0 (Mars to Pluto) */
    VELKAR_SKY_INFERIOR_CONJUNCTION = 12,     /* 0, planet nearer than the Sun
                                                 (Mercury, Venus) */
    VELKAR_SKY_SUPERIOR_CONJUNCTION = 13,     /* 0, planet beyond the Sun */
    VELKAR_SKY_GREATEST_ELONGATION_EAST = 14, /* the planet's angle from the
                                                 Sun greatest, planet east
                                                 of it (Mercury, Venus) */
    VELKAR_SKY_GREATEST_ELONGATION_WEST = 15, /* greatest, west of it */
    VELKAR_SKY_STATIONARY_RETROGRADE = 16,    /* the rate of the planet's
                                                 longitude zero, turning to
                                                 decrease */
    VELKAR_SKY_STATIONARY_DIRECT = 17,        /* zero, turning to increase */
    VELKAR_SKY_LUNAR_ECLIPSE = 18,            /* greatest eclipse: the Moon's
                                                 centre nearest the axis of
                                                 the Earth's shadow */
    VELKAR_SKY_SOLAR_ECLIPSE = 19,            /* greatest eclipse: the axis
                                                 of the Moon's shadow nearest
                                                 the Earth's centre */
    /* Occultations by the Moon, seen from a site
       (velkar_almanac_sky_events_at; details in
       velkar_sky_event.occultation): */
    VELKAR_SKY_OCCULTATION_DISAPPEARANCE = 20, /* a planet's centre or a
                                                  star reaches the Moon's
                                                  limb, passing behind it */
    VELKAR_SKY_OCCULTATION_REAPPEARANCE = 21,  /* and comes out again */
    /* Comets and asteroids (velkar_almanac_minor_events), besides their
       oppositions, conjunctions and stations found as the planets' are: */
    VELKAR_SKY_PERIHELION = 22,       /* least distance from the Sun: on the
                                         two-body orbit the elements' tp (and
                                         tp plus whole periods), exactly */
    VELKAR_SKY_CLOSEST_APPROACH = 23, /* least geocentric distance */
    VELKAR_SKY_EVENT_KINDS = 24
};
#define VELKAR_SKY_PHASES 0x00Fu
#define VELKAR_SKY_SEASONS 0x0F0u
#define VELKAR_SKY_APSIDES 0x300u
#define VELKAR_SKY_PLANETS 0x3FC00u
#define VELKAR_SKY_LUNAR_ECLIPSES 0x40000u
#define VELKAR_SKY_SOLAR_ECLIPSES 0x80000u
#define VELKAR_SKY_OCCULTATIONS 0x300000u
/* The kinds a comet or asteroid has: opposition, conjunction, the two
 * stations, perihelion and closest approach. */
#define VELKAR_SKY_MINOR 0xC30C00u

/* Eclipses.  Geometry from the almanac's apparent places of the Sun and
 * the Moon (velkar_almanac_place: geocentric for the shadows, topocentric
 * for a site), under the model in force.  Radii: the Earth's equatorial
 * radius EARTHRAD and flattening F of the library; the Sun 959.63 arcsec
 * at 1 AU (696,000 km); the Moon k = 0.2724880 Earth radii for the
 * penumbral contacts, the partial phases and lunar eclipses, and
 * k = 0.2725076 (IAU) for the total and annular phases of a solar eclipse.
 * The Earth's shadow at the Moon (Danjon's rule, as the canons of lunar
 * eclipses since 1951 take it): the Earth's radius at latitude 45 degrees,
 * EARTHRAD (1 - F/2), enlarged by 1/85 for the atmosphere, gives the
 * Moon's parallax p' = asin(1.011765 EARTHRAD (1 - F/2) / D_moon); the
 * umbra's angular radius is p' + p_sun - s_sun and the penumbra's
 * p' + p_sun + s_sun, p_sun the Sun's parallax and s_sun its
 * semidiameter.  (Chauvenet's rule, 1.02 (p + p_sun -/+ s_sun), makes the
 * umbral magnitudes some 0.005-0.01 larger.) */

/* An eclipse's circumstances at one site (solar eclipses only).  Times are
 * UTC Julian dates (UT1 before 1961), altitudes the geometric altitude of
 * the Sun's centre (no refraction), degrees; NaN for what does not occur. */
typedef struct velkar_eclipse_local {
    int eclipsed;                        /* 1: the Moon covers part of the Sun seen from the
                                            site at some instant, above the horizon or not;
                                            0: the penumbra misses the site (the fields
                                            below are then NaN, magnitude and obscuration 0,
                                            kind NULL) */
    int visible;                         /* 1: eclipsed and the Sun's centre above the
                                            horizon at some instant between C1 and C4
                                            (checked every 10 minutes and at each contact) */
    const char *kind;                    /* "partial", "total" or "annular" as seen from the
                                            site; static */
    double contacts_utc[4];              /* C1, C2, C3, C4 (C2, C3 only for a total or
                                             annular phase) */
    double maximum_utc;                  /* the least separation of the centres */
    double magnitude;                    /* at the maximum: the fraction of the Sun's
                                            diameter covered, or in a total or annular
                                            phase the ratio of the Moon's apparent
                                            diameter to the Sun's */
    double obscuration;                  /* at the maximum: the fraction of the Sun's disk
                                            area covered */
    double contact_altitudes_degrees[4]; /* the Sun's at C1 ... C4 */
    double maximum_altitude_degrees;
} velkar_eclipse_local;

/* An eclipse: velkar_sky_event.eclipse for VELKAR_SKY_LUNAR_ECLIPSE and
 * VELKAR_SKY_SOLAR_ECLIPSE (NULL for the other kinds). */
typedef struct velkar_eclipse {
    const char *kind;            /* lunar: "penumbral", "partial", "total"; solar:
                                    "partial", "annular", "total", "hybrid" (total at
                                    greatest eclipse, annular where the central line
                                    begins or ends); static */
    double magnitude;            /* solar: at the place of greatest eclipse, the
                                    fraction of the Sun's diameter covered (partial),
                                    or the ratio of the Moon's apparent diameter to
                                    the Sun's (total, annular, hybrid); lunar: the
                                    umbral magnitude */
    double umbral_magnitude;     /* lunar: the fraction of the Moon's diameter
                                    inside the umbra at greatest eclipse,
                                    negative for a penumbral eclipse; solar:
                                    NaN */
    double penumbral_magnitude;  /* lunar: the same for the penumbra */
    double gamma;                /* solar: the least distance of the shadow's axis from the
                                    Earth's centre, equatorial Earth radii, positive when
                                    the axis passes north of it; lunar: the Moon's centre
                                    from the axis of the Earth's shadow at greatest
                                    eclipse, Earth radii at the Moon's distance, positive
                                    when the Moon is north of it */
    double contacts_utc[6];      /* lunar: P1, U1, U2, U3, U4, P4 (UTC Julian
                                    dates, NaN those that do not occur: U1, U4
                                    for a penumbral eclipse, U2, U3 for a
                                    partial); solar: NaN */
    double latitude_degrees;     /* solar: the place of greatest eclipse,
                                    geodetic, where the shadow's axis meets
                                    the Earth, or for a partial eclipse the
                                    point of the Earth's limb nearest it;
                                    lunar: NaN */
    double longitude_degrees;    /* east positive, (-180, 180] */
    double sun_altitude_degrees; /* solar: the Sun's there (NaN lunar) */
    int has_local;               /* 1: local holds the circumstances at the
                                    site given to velkar_almanac_sky_events_at */
    velkar_eclipse_local local;
} velkar_eclipse;

/* The details of a contact of an occultation by the Moon, seen from the
 * site, from the almanac's topocentric apparent places (velkar_almanac_place
 * with the site, no refraction).  The contact is the instant the angle
 * between the object (a planet's centre) and the Moon's centre equals the
 * Moon's topocentric semi-diameter, asin(1737.4 km / distance from the
 * site); the Moon's limb profile is not modelled. */
typedef struct velkar_occultation {
    const char *limb;              /* "bright" when the contact point lies on the Moon's
                                      sunlit half of the limb (within 90 degrees of the
                                      position angle of the Sun from the Moon), "dark"
                                      otherwise; static */
    double position_angle_degrees; /* of the contact point on the Moon's
                                      limb, from the Moon's centre, north
                                      through east, [0, 360) */
    double moon_altitude_degrees;  /* geometric altitudes (no refraction)
                                      of the Moon's centre and of the
                                      object at the contact */
    double object_altitude_degrees;
    double moon_azimuth_degrees;     /* north through east */
    double illuminated_fraction;     /* of the Moon's disk (geocentric) */
    double moon_semidiameter_arcsec; /* topocentric */
    double magnitude;                /* a star's catalog V; NaN for a planet */
    int star_index;                  /* the star's index in the bright-star
                                        list; -1 for a planet */
} velkar_occultation;

/* An event found by velkar_almanac_sky_events. */
typedef struct velkar_sky_event {
    int kind;                              /* VELKAR_SKY_* */
    double jd_tt;                          /* TT Julian date */
    double jd_utc;                         /* UTC Julian date (UT1 before 1961) */
    double distance_km;                    /* the Moon's geocentric distance at an apsis
                                              (geometric, at the instant); NaN for the
                                              other kinds */
    const char *object;                    /* the body it concerns ("Moon", "Sun", "Mars",
                                              ...), static */
    double elongation_degrees;             /* the planet's angle from the Sun (apparent
                                              places) at a greatest elongation; NaN
                                              for the other kinds */
    const velkar_eclipse *eclipse;         /* an eclipse's details (valid during the
                                              callback); NULL for the other kinds */
    const velkar_occultation *occultation; /* an occultation's contact;
                                              NULL for the other kinds;
                                              valid during the callback */
    double distance_au;                    /* a comet's or asteroid's distance at its
                                              perihelion (from the Sun: q) or closest
                                              approach (from the Earth's centre,
                                              geometric, at the instant); NaN for the
                                              other kinds */
} velkar_sky_event;

/* velkar_almanac_sky_event_name: the name of a kind ("new_moon",
 * "first_quarter", "full_moon", "last_quarter", "march_equinox",
 * "june_solstice", "september_equinox", "december_solstice", "perigee",
 * "apogee", "opposition", "conjunction", "inferior_conjunction",
 * "superior_conjunction", "greatest_elongation_east",
 * "greatest_elongation_west", "stationary_retrograde",
 * "stationary_direct", "lunar_eclipse", "solar_eclipse",
 * "occultation_disappearance", "occultation_reappearance", "perihelion",
 * "closest_approach");
 * velkar_almanac_sky_event_object: the body it concerns ("Moon" or "Sun";
 * "planet" for the planets' kinds, whose body is in
 * velkar_sky_event.object; "occulted" for the occultations, whose planet
 * or star is there); both static, NULL for another code.
 * velkar_almanac_sky_event_mask: the mask of a kind's name or of a group
 * ("phases", "seasons", "apsides", "planets", "lunar_eclipses",
 * "solar_eclipses", "eclipses" (both), "occultations", "minor"
 * (VELKAR_SKY_MINOR), "all"); 0 for another name or NULL.  The objects of
 * perihelion and closest_approach: "minor" (the body is in
 * velkar_sky_event.object). */
VELKAR_ALMANAC_API const char *velkar_almanac_sky_event_name(int kind);
VELKAR_ALMANAC_API const char *velkar_almanac_sky_event_object(int kind);
VELKAR_ALMANAC_API unsigned velkar_almanac_sky_event_mask(const char *name);

/* The kinds to search of kinds (a mask of velkar_almanac_sky_event_mask)
 * asked for by the comma-separated names of list (NULL: none), for a
 * search with a site (with_site nonzero) or from the Earth's centre.  The
 * occultations need a site: without one they are left out of a list that
 * brings them only through "all" (every kind seen from the Earth's
 * centre), while a list that asks for them by name ("occultations",
 * "occultation_disappearance", "occultation_reappearance") is refused.
 * 0 with *out the kinds to search (kinds itself with a site);
 * VELKAR_ALMANAC_E_ARGUMENT, *out untouched, when list names occultations
 * without a site; VELKAR_ALMANAC_E_ARGUMENT for a null out. */
VELKAR_ALMANAC_API int velkar_almanac_sky_kinds_for_site(unsigned kinds, const char *list,
                                                         int with_site, unsigned *out);

/* Called for each event found, in time order; a nonzero return stops the
 * search. */
typedef int (*velkar_sky_event_fn)(const velkar_sky_event *event, void *user);

/* The events of the kinds in the mask kinds (VELKAR_SKY_PHASES, ... or
 * 1u << VELKAR_SKY_*) from TT Julian date jd_tt_from (included) to
 * jd_tt_to (excluded), at most 200 years apart, each passed to fn with
 * user, in time order.  From the almanac's apparent geocentric places
 * (velkar_almanac_place, no site) under the model in force, the instants
 * from alm with the overrides ov (may be NULL); eph and image as for
 * velkar_almanac_place.  Method: the elongation in longitude, the Sun's
 * longitude and the Moon's distance are sampled every day (every 10 days
 * for seasons alone), well below half the shortest spacing of two events
 * of a kind (quarters 6.5 days, perigee to apogee 12.5 days, seasons 88
 * days), so none is missed; each zero of the longitude less its target,
 * or of the distance's rate (a central difference over 2e-3 day), found
 * between two samples is refined by the Illinois method to 1e-7 day.
 * The planets' longitudes and angles from the Sun are sampled every day
 * too (Mercury's events of one kind are at least ~40 days apart, a
 * station and the next conjunction ~10 days); the stations and greatest
 * elongations are zeros of rates taken over 2e-2 day.  The
 * sampling reaches one day beyond either end of the span, which must lie in
 * the ephemeris.  0 when the span is searched or fn stopped it;
 * VELKAR_ALMANAC_E_ARGUMENT (a NULL alm or fn, dates not finite or out of
 * order, a span over 200 years, no or unknown kinds), VELKAR_ALMANAC_E_RANGE
 * (a date outside the ephemeris: msg names it and the file's span),
 * VELKAR_ALMANAC_E_COMPUTE (msg says why); events passed to fn before a
 * failure stand.
 * Eclipses are looked for at each new and full Moon the phase search
 * finds (so none is missed): when the Moon's centre is within 2 degrees of
 * the Sun's, or of the point opposite, greatest eclipse is the zero of the
 * rate of the squared distance (the Moon's from the Earth's shadow axis,
 * the Moon's shadow axis from the Earth's centre) within 0.3 day of the
 * syzygy, the rate a central difference over 2e-3 day, and each contact a
 * zero of the separation less the radii; all refined by the Illinois method
 * to 1e-7 day.  Occultations need a site: asked for here they are
 * VELKAR_ALMANAC_E_ARGUMENT ("occultations need a site"). */
VELKAR_ALMANAC_API int velkar_almanac_sky_events(const velkar_almanac *alm,
                                                 const velkar_eop_override *ov, double jd_tt_from,
                                                 double jd_tt_to, unsigned kinds, velkar_ephem *eph,
                                                 JPLEphemType *image, velkar_sky_event_fn fn,
                                                 void *user, char *msg, size_t msg_size);

/* As velkar_almanac_sky_events, with an observer's site (NULL: as that
 * function).  With a site, each solar eclipse also carries its
 * circumstances there (eclipse->has_local 1, eclipse->local), found from
 * the topocentric places: the maximum as the zero of the rate of the
 * squared separation of the centres within 0.2 day of greatest eclipse,
 * the contacts as zeros of the separation less the sum (C1, C4) or
 * difference (C2, C3) of the radii; and the occultations by the Moon of
 * the planets Mercury to Pluto and of the stars of the bright-star list of
 * catalog V magnitude up to star_mag_limit (NaN or infinity: all of them)
 * are found, seen from the site.  The other events are geocentric as
 * before.
 *
 * Occultations: the Moon's apparent geocentric place is sampled every
 * hour; an object whose geocentric angle from the Moon is s degrees is
 * looked at again only (s - 1.35) / 0.8 hours later (the Moon moves less
 * than 0.8 degrees an hour against any of them, and an occultation needs
 * the geocentric angle under 1.35 degrees: the Moon's largest horizontal
 * parallax, 1.03, its semi-diameter, 0.29, and a margin), so that no
 * occultation is passed over.  Around each approach closer than that, the
 * topocentric angle less the Moon's topocentric semi-diameter is sampled
 * every 10 minutes, its least value refined by golden-section search to
 * 1e-7 day, and, when it is negative, the disappearance and reappearance
 * found as its zeros by the Illinois method to 1e-7 day (under 0.01 s).
 * A contact is reported only when the Moon's centre is above the
 * geometric horizon at it (the other contact of the same occultation may
 * be); a contact in daylight is reported.  The sampling reaches 4 hours
 * beyond either end of the span.  event.object of a star's occultation
 * names the star (valid during the call).
 *
 * Returns as velkar_almanac_sky_events, and VELKAR_ALMANAC_E_ARGUMENT for
 * a site whose latitude, longitude or height is not finite or out of
 * range. */
VELKAR_ALMANAC_API int velkar_almanac_sky_events_at(
    const velkar_almanac *alm, const velkar_eop_override *ov, const site_info *site,
    double star_mag_limit, double jd_tt_from, double jd_tt_to, unsigned kinds, velkar_ephem *eph,
    JPLEphemType *image, velkar_sky_event_fn fn, void *user, char *msg, size_t msg_size);

/* The events of the comets and asteroids bodies[0 .. n-1] of the kinds in
 * kinds & VELKAR_SKY_MINOR (other bits are ignored) from TT Julian date
 * jd_tt_from (included) to jd_tt_to (excluded), at most 200 years apart,
 * each passed to fn with user in time order (event.object the body's name
 * as velkar_almanac_object_from_minor gives it, valid during the
 * callback).  Places, instants, eph and image as for
 * velkar_almanac_sky_events; each body on its two-body orbit
 * (velkar_orbit_place), so the events carry that model's error (for a
 * main-belt asteroid some minutes of time a year from the epoch of its
 * elements).  Opposition and conjunction: the body's apparent geocentric
 * ecliptic longitude of date less the Sun's at 180 and 0 degrees;
 * stations: the rate of that longitude zero; closest approach: the zero
 * of the rate of the geocentric distance at a least distance; perihelion:
 * tp + k P of the elements (P the period of an ellipse; a parabola or
 * hyperbola has the one), distance_au its q.  Each is refined to 1e-7
 * day by the Illinois method, the rates central differences over
 * 2e-2 day (less where the step below is short).
 * Sampling: every day while the body is beyond 0.3 AU from the Earth,
 * every d / 0.3 AU days at a distance d below that.  The body's place
 * against the Sun changes over a time of at least d / v, v its speed
 * relative to the Earth (under 0.04 AU a day, 70 km/s, for any body bound
 * to the Sun near 1 AU): 7.5 days at 0.3 AU, so a step of d / 0.3 AU days
 * is always under a seventh of it and no two events of a kind fall in
 * one step.  A body that comes within 0.01 AU of the Earth (4 times the
 * Moon's distance) during the sampled span is refused
 * (VELKAR_ALMANAC_E_COMPUTE, msg names it and the date): its events come
 * hours apart, closer than the search resolves.  The sampling reaches a
 * day beyond either end of the span.  0 when the span is searched or fn
 * stopped it; VELKAR_ALMANAC_E_ARGUMENT (a NULL alm, bodies or fn, n 0,
 * dates not finite or out of order, a span over 200 years, no minor kind
 * asked for); VELKAR_ALMANAC_E_RANGE and VELKAR_ALMANAC_E_COMPUTE as for
 * velkar_almanac_sky_events (msg names the body); events passed to fn
 * before a failure stand. */
VELKAR_ALMANAC_API int velkar_almanac_minor_events(
    const velkar_almanac *alm, const velkar_eop_override *ov, const velkar_minor_body *bodies,
    size_t n, double jd_tt_from, double jd_tt_to, unsigned kinds, velkar_ephem *eph,
    JPLEphemType *image, velkar_sky_event_fn fn, void *user, char *msg, size_t msg_size);

/* ------------------------------------------------------------------ */
/* Risings, settings, transits and twilights                           */
/* ------------------------------------------------------------------ */

enum {
    VELKAR_EVENT_RISE = 0,
    VELKAR_EVENT_TRANSIT = 1, /* upper transit */
    VELKAR_EVENT_SET = 2,
    VELKAR_EVENT_CIVIL_DAWN = 3, /* Sun's centre at -6 degrees */
    VELKAR_EVENT_CIVIL_DUSK = 4,
    VELKAR_EVENT_NAUTICAL_DAWN = 5, /* -12 degrees */
    VELKAR_EVENT_NAUTICAL_DUSK = 6,
    VELKAR_EVENT_ASTRONOMICAL_DAWN = 7, /* -18 degrees */
    VELKAR_EVENT_ASTRONOMICAL_DUSK = 8,
    VELKAR_EVENT_ALWAYS_UP = 9,      /* no rising or setting that day:
                                        above the horizon throughout */
    VELKAR_EVENT_NEVER_RISES = 10,   /* below the horizon throughout */
    VELKAR_EVENT_LOWER_TRANSIT = 11, /* hour angle 12 hours */
    VELKAR_EVENT_KINDS = 12
};

/* The name used in the program's output ("rise", "transit", "set",
 * "civil_dawn", ..., "always_up", "never_rises", "lower_transit"); static; "unknown" for
 * a code that is none of VELKAR_EVENT_*. */
VELKAR_ALMANAC_API const char *velkar_almanac_event_name(int event);

typedef struct velkar_event {
    int event;               /* VELKAR_EVENT_* */
    double jd_utc;           /* UTC Julian date (for always_up and
                                never_rises: the start of the day) */
    double azimuth_degrees;  /* at the event */
    double altitude_degrees; /* geometric altitude of the centre (for
                                transit and lower_transit the altitude
                                at the transit) */
} velkar_event;

/* Events of obj at site between the UTC Julian dates jd_from and jd_to
 * (a local day is jd_from = local midnight, jd_to = jd_from + 1), in time
 * order.  Conventions: rising and setting when the upper limb of the Sun
 * or the Moon, or the centre of another object, is at the horizon with a
 * standard refraction of 34 arcminutes; the Sun's semidiameter from its
 * distance (959.63" at 1 AU), the Moon's semidiameter and horizontal
 * parallax from its distance (the topocentric place carries the
 * parallax); twilights (Sun only, include_twilight nonzero) when the Sun's
 * centre is 6, 12, 18 degrees below the geometric horizon; upper transit
 * when the hour angle of the topocentric place is zero.  Places are
 * topocentric, from the ephemeris (eph and image as for
 * velkar_almanac_place); the altitudes are sampled every 10 minutes and
 * each crossing is found by bisection to 0.1 second (two crossings of one
 * kind within 10 minutes, as near a pole, can be missed).  The places, the
 * hour angle and its sidereal time follow the library's model choice (see
 * "Models" above).
 * A day (jd_from..jd_to) with no rising nor setting gives one always_up or
 * never_rises event at jd_from.  0 with *count events; VELKAR_ALMANAC_E_*
 * as for velkar_almanac_place; VELKAR_ALMANAC_E_CAPACITY when more than
 * capacity events fall in the range (*count then holds the number
 * needed). */
VELKAR_ALMANAC_API int velkar_almanac_events(const velkar_almanac *alm, const velkar_object *obj,
                                             const site_info *site, double jd_from, double jd_to,
                                             int include_twilight, const velkar_eop_override *ov,
                                             velkar_ephem *eph, JPLEphemType *image,
                                             velkar_event *events, int capacity, int *count,
                                             char *msg, size_t msg_size);

/* Kinds of event beyond risings, settings and upper transits, for
 * velkar_almanac_events_with (bits, or-ed). */
enum {
    VELKAR_EVENTS_TWILIGHT = 1,      /* the Sun's twilights (Sun only) */
    VELKAR_EVENTS_LOWER_TRANSIT = 2, /* lower transits */
};

/* As velkar_almanac_events, with the further kinds of event chosen by
 * kinds (VELKAR_EVENTS_* or-ed; other bits are refused).  A lower transit
 * is the meridian crossing below the pole, where the hour angle of the
 * topocentric place passes 12 hours; it is found by the same sampling and
 * bisection as the upper transit and carries the altitude there (for a
 * star, latitude - (90 - declination) degrees before refraction, below
 * the horizon unless the star is circumpolar).  Status codes and outputs
 * as for velkar_almanac_events; VELKAR_ALMANAC_E_ARGUMENT also for an
 * unknown bit in kinds. */
VELKAR_ALMANAC_API int velkar_almanac_events_with(const velkar_almanac *alm,
                                                  const velkar_object *obj, const site_info *site,
                                                  double jd_from, double jd_to, unsigned kinds,
                                                  const velkar_eop_override *ov, velkar_ephem *eph,
                                                  JPLEphemType *image, velkar_event *events,
                                                  int capacity, int *count, char *msg,
                                                  size_t msg_size);

/* ------------------------------------------------------------------ */
/* Tonight: the night's times and what is up in the dark               */
/* ------------------------------------------------------------------ */

/* The night at a site between the UTC Julian dates jd_from and jd_to (a
 * local night is local noon to the next noon: velkar_almanac_zone_day
 * with start_hour 12), as velkar_almanac_events finds the events.  Each
 * time is a UTC Julian date, NaN when it does not fall in the span (the
 * Sun does not set, the twilight does not end). */
typedef struct velkar_tonight {
    double sunset, civil_dusk, nautical_dusk, astronomical_dusk;
    double astronomical_dawn, nautical_dawn, civil_dawn, sunrise;
    /* The dark: sunset to the next sunrise; the whole span when the Sun
     * never rises in it; both NaN when it never sets. */
    double dark_from, dark_to;
    /* The middle of the dark (of the span when there is no dark): the
     * instant of the magnitudes, the Moon's phase and the planets'
     * constellations below. */
    double jd_middle;
    double moonrise, moonset; /* the first of each in the span */
    double moon_illuminated_fraction;
    double moon_magnitude;
    const char *moon_phase_name; /* as velkar_physical's (static) */
} velkar_tonight;

/* One object up in the dark: the planets (Mercury ... Pluto) and the
 * named stars brighter than the limit, each listed when it is above the
 * horizon (rise-set convention: centre at -34' of refraction) at some
 * moment of the dark. */
enum { VELKAR_TONIGHT_PLANET = 0, VELKAR_TONIGHT_STAR = 1, VELKAR_TONIGHT_MINOR = 2 };
typedef struct velkar_tonight_object {
    velkar_object object;
    int kind;              /* VELKAR_TONIGHT_* */
    double magnitude;      /* V at jd_middle (stars: the catalog's) */
    char constellation[4]; /* stars: the IAU list's; planets, comets and
                              asteroids: of the apparent place at
                              jd_middle */
    /* The time above the horizon that holds most of the dark (searched
     * from half a day before the span to half a day after it, so that
     * these may fall outside the night), UTC JD: */
    double transit; /* its upper transit (for a circumpolar object the one
                       nearest the middle of the dark; NaN: none) */
    double transit_altitude_degrees;
    double rise; /* its rising (NaN: none, as for a circumpolar star) */
    double set;  /* its setting (NaN: none) */
} velkar_tonight_object;

/* The night between jd_from and jd_to at site (see velkar_tonight) and
 * the objects up in its dark brighter than mag_limit (V, planets and stars
 * alike; NaN for no limit), sorted by transit (those without one last).
 * ov, eph and image as for velkar_almanac_events.  0 with *night filled
 * and *count objects in objects; VELKAR_ALMANAC_E_ARGUMENT for a null
 * pointer or a span that is not 0 to 2 days; the codes of
 * velkar_almanac_events for an event search that fails (msg names the
 * object); VELKAR_ALMANAC_E_CAPACITY when more than capacity objects are
 * up (*count then holds the number needed; the first capacity are in
 * objects). */
VELKAR_ALMANAC_API int velkar_almanac_tonight(const velkar_almanac *alm, const site_info *site,
                                              double jd_from, double jd_to, double mag_limit,
                                              const velkar_eop_override *ov, velkar_ephem *eph,
                                              JPLEphemType *image, velkar_tonight *night,
                                              velkar_tonight_object *objects, int capacity,
                                              int *count, char *msg, size_t msg_size);

/* As velkar_almanac_tonight, with the comets and asteroids bodies[0 ..
 * n_bodies-1] (bodies may be NULL when n_bodies is 0) among the
 * candidates, after the planets and stars (kind VELKAR_TONIGHT_MINOR, the
 * object as velkar_almanac_object_from_minor fills it): each listed when
 * it is up in the dark and brighter than mag_limit, its magnitude that of
 * velkar_almanac_physical at jd_middle (a body without a magnitude law, NaN,
 * is listed only when there is no limit).  Returns as
 * velkar_almanac_tonight, and VELKAR_ALMANAC_E_ARGUMENT for NULL bodies
 * with n_bodies above 0. */
VELKAR_ALMANAC_API int velkar_almanac_tonight_with(const velkar_almanac *alm, const site_info *site,
                                                   double jd_from, double jd_to, double mag_limit,
                                                   const velkar_minor_body *bodies, size_t n_bodies,
                                                   const velkar_eop_override *ov, velkar_ephem *eph,
                                                   JPLEphemType *image, velkar_tonight *night,
                                                   velkar_tonight_object *objects, int capacity,
                                                   int *count, char *msg, size_t msg_size);

/* ------------------------------------------------------------------ */
/* Comets and asteroids: element files                                 */
/* ------------------------------------------------------------------ */

/* The bodies of one element file (opaque). */
typedef struct velkar_minor_list velkar_minor_list;

/* The largest element file read (the whole of MPCORB.DAT is some 300 MB). */
#define VELKAR_MINOR_MAX_BYTES (512LL << 20)

/* Reads the element file at path (gzip-compressed or not, told by its
 * content), of any form above, told by its content.  A malformed value
 * (a word where a number belongs, a line cut short, broken JSON) refuses
 * the whole file with msg naming the line or row (counted from 1) and the
 * field.  A row that lacks an element the orbit needs (an asteroid
 * without its mean anomaly) is left out and named among the skipped
 * (velkar_almanac_minor_skipped).  0 with *out a list the caller frees
 * with velkar_almanac_minor_free; VELKAR_ALMANAC_E_ARGUMENT (a NULL
 * argument), VELKAR_ALMANAC_E_IO (the file cannot be read, or is over
 * VELKAR_MINOR_MAX_BYTES compressed or inflated), VELKAR_ALMANAC_E_FORMAT
 * (msg says where), *out then NULL. */
VELKAR_ALMANAC_API int velkar_almanac_minor_read(const char *path, velkar_minor_list **out,
                                                 char *msg, size_t msg_size);
/* The same for the n bytes of a file in memory; label names it in
 * messages. */
VELKAR_ALMANAC_API int velkar_almanac_minor_parse(const char *bytes, size_t n, const char *label,
                                                  velkar_minor_list **out, char *msg,
                                                  size_t msg_size);
VELKAR_ALMANAC_API void velkar_almanac_minor_free(velkar_minor_list *list);
/* The form the file was read as (VELKAR_MINOR_SBDB_JSON ...). */
VELKAR_ALMANAC_API int velkar_almanac_minor_form(const velkar_minor_list *list);
/* The number of bodies read and the array of them (valid until freed). */
VELKAR_ALMANAC_API size_t velkar_almanac_minor_count(const velkar_minor_list *list);
VELKAR_ALMANAC_API const velkar_minor_body *velkar_almanac_minor_bodies(
    const velkar_minor_list *list);
/* The rows left out, and for each i < count a static-until-freed line
 * naming it and why ("row 4512 (2010 AB1): no mean anomaly (ma)"); NULL
 * for i out of range. */
VELKAR_ALMANAC_API size_t velkar_almanac_minor_skipped_count(const velkar_minor_list *list);
VELKAR_ALMANAC_API const char *velkar_almanac_minor_skipped(const velkar_minor_list *list,
                                                            size_t i);
/* The index of the body text names: its name, its designation, its full
 * name or its number (case-insensitive, spaces at the ends ignored; the
 * first body that matches).  -1 when none does or text is NULL. */
VELKAR_ALMANAC_API long velkar_almanac_minor_find(const velkar_minor_list *list, const char *text);

/* The visual magnitude of a small body r_au from the Sun and delta_au
 * from the observer at phase angle phase_angle_degrees (Sun - body -
 * observer).  An asteroid by the IAU H, G system (Bowell et al. 1989):
 * H + 5 log10(r delta) - 2.5 log10((1 - G) phi1 + G phi2), phi_i =
 * exp(-A_i tan(alpha/2)^B_i), A1 = 3.33, A2 = 1.87, B1 = 0.63, B2 = 1.22
 * (G 0.15 when NaN).  A comet by its total-magnitude law m1 + 5 log10
 * delta + k1 log10 r (k1 10 when NaN; the phase angle unused).  NaN for a
 * NULL body, a distance not above 0, no h (no m1 for a comet) or, for an
 * asteroid, a phase angle outside [0, 180). */
VELKAR_ALMANAC_API double velkar_almanac_minor_magnitude(const velkar_minor_body *b, double r_au,
                                                         double delta_au,
                                                         double phase_angle_degrees);

/* How a small body looks, from its place and the Sun's of one kind and
 * origin (e.g. both astrometric from the Earth's centre, each at its
 * light-time distance). */
typedef struct velkar_minor_look {
    double magnitude;                /* velkar_almanac_minor_magnitude's */
    double phase_angle_degrees;      /* Sun - body - observer */
    double elongation_degrees;       /* body - observer - Sun, positive east
                                        of the Sun (ecliptic longitude of
                                        date ahead by less than 180) */
    double heliocentric_distance_au; /* r, the body from the Sun */
} velkar_minor_look;

/* Fills *out for body b at TDB date jd_tdb (for the ecliptic of the
 * elongation's sign) seen at ra_hours, dec_degrees, distance_au (AU) with
 * the Sun at sun_ra_hours, sun_dec_degrees, sun_distance_au.  0 on
 * success; VELKAR_ALMANAC_E_ARGUMENT (NULL out or b, a distance not above
 * 0, an angle not finite) with *out all NaN. */
VELKAR_ALMANAC_API int velkar_almanac_minor_look(const velkar_minor_body *b, double jd_tdb,
                                                 double ra_hours, double dec_degrees,
                                                 double distance_au, double sun_ra_hours,
                                                 double sun_dec_degrees, double sun_distance_au,
                                                 velkar_minor_look *out);

/* One body's place in velkar_almanac_minor_places and _field. */
typedef struct velkar_minor_row {
    size_t index;    /* of the body in the array given */
    short status;    /* the library's status of its place (0: placed) */
    double ra_hours; /* the place asked for */
    double dec_degrees;
    double distance_au;            /* geometric, at the instant */
    double light_time_distance_au; /* c times the light time */
    velkar_minor_look look;        /* magnitude, phase, elongation, r */
    double separation_degrees;     /* from the field's centre (_field) */
    /* The apparent motion, from the places 30 minutes before and after the
     * instant (a centred difference), in arcseconds per hour: in right
     * ascension times cos(dec), and in declination (_field only). */
    double motion_ra_arcsec_per_hour;
    double motion_dec_arcsec_per_hour;
} velkar_minor_row;

/* Places n bodies at instant t: the place asked for (VELKAR_APPARENT ...
 * VELKAR_LOCAL; site needed by the last two) through
 * velkar_orbit_places_2part (the instant's TT in its two parts under IAU
 * 2006) on threads threads (as there: 0 every processor), and for each its
 * light-time distance and its look (from the astrometric places of the
 * body and the Sun from the Earth's centre).  eph, image as for
 * velkar_almanac_place.  rows[k] is bodies[k]'s; a body the library
 * cannot place has its status set and NaN values.  0 (even when rows
 * failed; see their status); VELKAR_ALMANAC_E_ARGUMENT, _RANGE (the date
 * outside the ephemeris) with msg. */
VELKAR_ALMANAC_API int velkar_almanac_minor_places(const velkar_instant *t,
                                                   const velkar_minor_body *bodies, size_t n,
                                                   int place, const site_info *site,
                                                   velkar_ephem *eph, JPLEphemType *image,
                                                   int threads, velkar_minor_row *rows, char *msg,
                                                   size_t msg_size);

/* The bodies inside a field at instant t: those whose place of the kind
 * asked for lies within radius_deg (0 < radius <= 180) of ra_deg, dec_deg
 * (degrees, in the frame of that place), sorted by separation, with their
 * motions.  A first pass takes each body's geometric direction from the
 * Earth's centre (the two-body heliocentric positions less the Earth's,
 * no light time) and keeps those within the radius plus a margin that
 * bounds everything the exact place adds: the body's motion over the
 * light time (|v|/c of its heliocentric speed, as the light time times
 * its speed seen over its distance), the annual and diurnal aberration
 * (the Earth's speed over c, plus 0.5 km/s), the deflection by the Sun
 * and planets (2"), for places of date the precession and nutation since
 * J2000.0 (51" a year plus 25"), and from a site its parallax (its
 * distance from the geocentre over the body's distance).  The exact
 * places of those (velkar_almanac_minor_places) decide.  Writes up to
 * capacity rows and sets *count to how many lie inside; 0, or
 * VELKAR_ALMANAC_E_CAPACITY when *count > capacity (the first capacity
 * rows written); other codes as velkar_almanac_minor_places. */
VELKAR_ALMANAC_API int velkar_almanac_minor_field(
    const velkar_instant *t, const velkar_minor_body *bodies, size_t n, int place,
    const site_info *site, double ra_deg, double dec_deg, double radius_deg, velkar_ephem *eph,
    JPLEphemType *image, int threads, velkar_minor_row *rows, size_t capacity, size_t *count,
    char *msg, size_t msg_size);

#ifdef __cplusplus
}
#endif

#endif

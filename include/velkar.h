/*
 * velkar.h -- the public interface of libvelkar, a library of
 * positional-astronomy routines.
 *
 * Usable from C (C99 and later) and from C++: plain records, read-only
 * global constants and functions with C linkage.
 *
 * Conventions used throughout:
 *  - Vectors are three doubles of equatorial rectangular coordinates
 *    (x toward right ascension 0 h, z toward the north pole); positions in
 *    AU and velocities in AU per day unless stated otherwise.
 *  - Dates are Julian dates in days.  "tjd" is a TT Julian date; "tdb" a
 *    TDB Julian date.  T0 (2451545.0) is the epoch J2000.0.
 *  - Right ascension and sidereal time are in hours; declination, latitude,
 *    longitude, obliquity, zenith distance and azimuth in degrees; nutation,
 *    celestial-pole offsets and polar motion in arcseconds.
 *  - A function that can fail returns a short status: 0 success, small
 *    positive codes for failures.  The ephemeris evaluator uses int results
 *    (setJPLPtr, state) or an int out-parameter (jplint, readeph).
 *  - The library reads no file, allocates nothing on a computing path
 *    (readeph excepted, and a batch call that starts the helper threads
 *    it keeps) and takes no lock on a computing path (a batch call on
 *    several threads waits for another one running on the helpers).
 *  - Threads: every function may be called from several threads at once.
 *    The library's caches (Chebyshev terms, Earth state, nutation series,
 *    the places' rotations, the modern models' angles and rotation of the
 *    last date) are kept per thread, so each thread gets exactly the
 *    results and statuses it would get alone, and the cache rules described
 *    below hold within each thread.  Four settings are process-wide: the
 *    registered image (setJPLPtr), the celestial-pole offsets of the
 *    classic models (cel_pole), the model choice (velkar_set_model) and the
 *    celestial-pole offsets dX, dY of the modern models
 *    (velkar_cel_pole_2006).  Changing any of them while other threads
 *    compute is the host's business.  A call that overlaps the change may
 *    use the old setting in some of its steps and the new one in others
 *    (a place reads the offsets at each rotation and sidereal time it
 *    builds); the two values of a pair of offsets are stored one after the
 *    other, so such a call may also use one new value with the other old,
 *    either one; with the image, such a call may fail or mix the two
 *    images.  Every call that starts after the change has returned (ordered
 *    after it by the host's own synchronisation: a join, a lock, an atomic
 *    flag), in every thread, sees the whole new setting: no cache answers
 *    with what an earlier image, model or earlier offsets gave.  The batch
 *    functions at the end of this header run on the library's helper
 *    threads as well; their comments say when they read the settings.
 */
#ifndef VELKAR_H
#define VELKAR_H

#include <stddef.h>
#include <stdint.h>

/* The library is built with GCC or Clang (it uses their vector extensions
 * and target attributes); its header is plain C99 for any compiler. */
#if defined(__GNUC__)
#define VELKAR_API __attribute__((visibility("default")))
#else
#define VELKAR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Version and statuses                                                */
/* ------------------------------------------------------------------ */

/* The library's version, "MAJOR.MINOR.PATCH" (static).  The SONAME carries
 * the major number. */
VELKAR_API const char *velkar_version(void);

/* Statuses of the classic functions (a short; 0 success).  The numbers are
 * small and mean different things in different functions: each function's
 * comment names the codes it returns, and these names say what each code
 * means where it is used. */
enum {
    VELKAR_STATUS_OK = 0,
    /* set_body */
    VELKAR_STATUS_BAD_KIND = 1,   /* kind is neither 0 nor 1 */
    VELKAR_STATUS_BAD_NUMBER = 2, /* number out of range for the kind */
    /* vector2radec */
    VELKAR_STATUS_NULL_VECTOR = 1,  /* the zero vector */
    VELKAR_STATUS_POLAR_VECTOR = 2, /* along the polar axis: ra 0 */
    /* solarsystem, ephemeris, get_earth and the places through them */
    VELKAR_STATUS_BAD_BODY = 1,     /* body number or origin out of range */
    VELKAR_STATUS_NO_EPHEMERIS = 2, /* the ephemeris could not deliver: no
                                       image, a date outside its span */
    /* app_planet and the other planet places, ephemeris */
    VELKAR_STATUS_NOT_MAJOR_PLANET = 2, /* planet->kind is not 0 */
    VELKAR_STATUS_NO_LIGHT_TIME = 3,    /* the light-time iteration did not
                                           converge */
    /* mean_star */
    VELKAR_STATUS_NO_CONVERGENCE = 1, /* the inversion did not converge */
    /* app_star and the other star places, velkar_star_places */
    VELKAR_STATUS_BAD_STAR = 5, /* a number of the catalog entry (ra, dec,
                                   a motion, the parallax or the radial
                                   velocity) is not finite */
    /* A status above VELKAR_STATUS_INNER is that value plus the status of
     * an inner call (11, 12: solarsystem or app_star returned 1, 2). */
    VELKAR_STATUS_INNER = 10,
    /* velkar_set_model */
    VELKAR_STATUS_BAD_MODEL = 1 /* not a VELKAR_MODEL_* value */
};

/* ------------------------------------------------------------------ */
/* Records                                                             */
/* ------------------------------------------------------------------ */

/* Capacity of body.name, the terminating NUL included. */
#define VELKAR_BODY_NAME_SIZE 100

/* A solar-system body.  kind 0: major planet, Sun or Moon (number 1
 * Mercury ... 9 Pluto, 10 Sun, 11 Moon); kind 1: minor planet (number > 0). */
typedef struct body {
    short kind;
    short number;
    char name[VELKAR_BODY_NAME_SIZE];
} body;

/* One star catalog entry, referred to the mean equator and equinox of its
 * epoch.  ra hours, dec degrees, pm_ra seconds of time per Julian century,
 * pm_dec arcseconds per Julian century, parallax arcseconds (<= 0: unknown),
 * radial_velocity km/s (positive receding). */
typedef struct cat_entry {
    char catalog_code[4];
    char star_name[52];
    int64_t star_number;
    double ra;
    double dec;
    double pm_ra;
    double pm_dec;
    double parallax;
    double radial_velocity;
} cat_entry;

/* An observer's site: geodetic latitude and longitude (degrees, north and
 * east positive) on the ellipsoid of EARTHRAD and F, height above it
 * (metres), air temperature (degrees Celsius) and pressure (millibars). */
typedef struct site_info {
    double latitude;
    double longitude;
    double height;
    double temperature;
    double pressure;
} site_info;

/* Number of coefficient records an ephemeris image holds, and the number of
 * doubles in one record. */
#define JPL_MAX_RECORDS 460
#define JPL_RECORD_DOUBLES 826

/* Capacity of the Chebyshev term caches: the largest number of
 * coefficients per component (layout row field numCoeffs) that state and
 * interp evaluate.  Every JPL DE ephemeris uses at most 18. */
#define JPL_MAX_CHEB_TERMS 32

/* The ephemeris image the host builds in memory and registers with
 * setJPLPtr.  Byte offsets (native byte order): startJD 0, endJD 8,
 * recordDays 16, kmPerAU 24, earthMoonRatio 32, layout 40 (13 rows of
 * firstCoeff, numCoeffs, numSubIntervals), padding 196, records 200.
 * Record i covers startJD + i * recordDays to startJD + (i + 1) * recordDays.
 * Layout rows: 0 Mercury, 1 Venus, 2 Earth-Moon barycentre, 3 Mars,
 * 4 Jupiter, 5 Saturn, 6 Uranus, 7 Neptune, 8 Pluto (barycentric, km),
 * 9 Moon (geocentric, km), 10 Sun (barycentric, km), 11 nutations (two
 * angles, radians), 12 librations (three angles, radians).  firstCoeff
 * counts from 1; numCoeffs 0 marks a quantity the image does not hold.
 * Coefficient k of component c in sub-interval L of a row sits at record
 * index (firstCoeff - 1) + (L * C + c) * numCoeffs + k. */
typedef struct JPLEphemType {
    double startJD;
    double endJD;
    double recordDays;
    double kmPerAU;
    double earthMoonRatio;
    int32_t layout[13][3];
    int32_t padding;
    double records[JPL_MAX_RECORDS][JPL_RECORD_DOUBLES];
} JPLEphemType;

/* Work record of the Chebyshev evaluator (state).  request[0..9] ask for
 * layout rows 0..9, request[10] for nutations (row 11), request[11] for
 * librations (row 12): 0 not wanted, 1 position only, 2 position and rate.
 * baryOutput nonzero: body rows 0..8 barycentric, 0: heliocentric.
 * kmUnits nonzero: km and per second, 0: AU and per day. */
typedef struct JPLIntUtilType {
    double sunPosVel[6];
    int32_t request[12];
    int32_t savedBaryOutput;
    int32_t baryOutput;
    int32_t kmUnits;
} JPLIntUtilType;

/* ------------------------------------------------------------------ */
/* Exported constants (read-only globals, the values the library uses)  */
/* ------------------------------------------------------------------ */

VELKAR_API extern const double RAD2DEG;  /* degrees per radian */
VELKAR_API extern const double DEG2RAD;  /* radians per degree */
VELKAR_API extern const double RAD2SEC;  /* arcseconds per radian */
VELKAR_API extern const double TWOPI;    /* two pi */
VELKAR_API extern const double OMEGA;    /* Earth's rotation rate, rad/s */
VELKAR_API extern const double F;        /* flattening of the ellipsoid */
VELKAR_API extern const double EARTHRAD; /* equatorial radius, km */
VELKAR_API extern const double GS;       /* heliocentric G*M, m^3/s^2 */
VELKAR_API extern const double C;        /* speed of light, AU/day */
VELKAR_API extern const double MAU;      /* astronomical unit, m */
VELKAR_API extern const double KMAU;     /* astronomical unit, km */
VELKAR_API extern const double T0;       /* TDB Julian date of J2000.0 */
VELKAR_API extern const short FN0;       /* nutate: mean to true */
VELKAR_API extern const short FN1;       /* nutate: true to mean */

/* ------------------------------------------------------------------ */
/* Records                                                             */
/* ------------------------------------------------------------------ */

/* Fills a body record.  The record is first preset to kind 0, number 0 and
 * a name of two blanks.  Status 0: filled; name stored with its first
 * character upper case and the rest lower case, cut to
 * VELKAR_BODY_NAME_SIZE - 1 characters.  1: kind is neither 0 nor 1 (record
 * keeps the preset).  2: number out of range for the kind (1..11 for kind
 * 0, > 0 for kind 1); record holds the kind, number 0 and the blank name. */
VELKAR_API short set_body(short kind, short number, const char *name, body *obj);

/* Fills a catalog entry.  catalog_code is cut to 3 characters and
 * star_name to 51; the numbers are stored unchanged, in the units of the
 * cat_entry fields.  Cannot fail. */
VELKAR_API void make_cat_entry(const char *catalog_code, const char *star_name, int64_t star_number,
                               double ra, double dec, double pm_ra, double pm_dec, double parallax,
                               double radial_velocity, cat_entry *star);

/* ------------------------------------------------------------------ */
/* Vectors and calendar                                                */
/* ------------------------------------------------------------------ */

/* Rectangular vector from right ascension (hours), declination (degrees)
 * and distance (any unit, which the vector keeps). */
VELKAR_API void radec2vector(double ra, double dec, double dist, double vector[3]);

/* Right ascension (hours, [0, 24)) and declination (degrees) of a vector.
 * Vectors of any finite size are handled: when the larger of |x| and |y|
 * is above 2^500 or below 2^-500 the components are scaled by a power of
 * two before they are squared.  The angles are taken with the library's
 * own arc tangent (below 0.75 unit in the last place; the batch places take
 * the same four at a time).  Status 0: both computed.  1: null vector,
 * ra = dec = 0.  2: vector along the polar axis, ra = 0, dec = +90 or -90. */
VELKAR_API short vector2radec(const double pos[3], double *ra, double *dec);

/* Barycentric position (AU) and velocity (AU/day) of a catalog entry at
 * its epoch.  A parallax <= 0 is replaced by 1e-7 arcsec (about
 * 2.06e12 AU). */
VELKAR_API void starvectors(const cat_entry *star, double pos[3], double vel[3]);

/* Linear motion: pos2 = pos + vel * (tjd2 - tjd1), vel per day.  pos2 may
 * be the same array as pos. */
VELKAR_API void proper_motion(double tjd1, const double pos[3], const double vel[3], double tjd2,
                              double pos2[3]);

/* Julian date of a Gregorian calendar date (proleptic for every date) and
 * hour of day.  Out-of-range fields carry over arithmetically. */
VELKAR_API double julian_date(short year, short month, short day, double hour);

/* Gregorian calendar date and hour of day of a Julian date.  For x =
 * tjd + 0.5 < 0 the hour is negative (truncation toward zero).  A date
 * whose year does not fit a short saturates: after the end of year 32767
 * it gives 32767-12-31, before the start of year -32768 it gives
 * -32768-01-01 (the hour is still the fraction of the date's day). */
VELKAR_API void cal_date(double tjd, short *year, short *month, short *day, double *hour);

/* ------------------------------------------------------------------ */
/* Planetary ephemeris                                                 */
/* ------------------------------------------------------------------ */

/* Registers the ephemeris image that every later evaluation reads, in every
 * thread (null unregisters).  Copies nothing; the image stays the caller's
 * and must not move or change while registered.  Every call, even with the
 * image already registered, empties the Earth-state cache of every thread
 * (each refreshes at its next request), so registering the same image
 * again after changing its contents is sound.  Returns 1 when image is
 * null, else 0. */
VELKAR_API int setJPLPtr(const JPLEphemType *image);

/* Evaluates the registered image at TDB Julian date tdb for the rows that
 * util->request asks for, always including the Sun (into util->sunPosVel).
 * body_states: at least 11 rows of six doubles (row j = layout row j for
 * j 0..9, row 10 = librations); nutations: at least five doubles when
 * nutations are requested with rates ([0], [1] angles, [3], [4] rates).
 * Units: AU and AU/day, or km and km/s when util->kmUnits is nonzero;
 * angles in the image's unit, rates per day or per second.
 * Result 0: success.  1: no image registered, tdb outside [startJD, endJD]
 * or not a number, a record beyond index 459, or a malformed image (a
 * requested row, or the Sun's, with numCoeffs outside 1..JPL_MAX_CHEB_TERMS,
 * numSubIntervals < 1, or coefficients outside the 826 doubles of the
 * record; recordDays not positive); on 1 nothing at all is written.
 * A date equal to endJD that would select the record beginning at endJD is
 * served from the last record at t = 1. */
VELKAR_API int state(double tdb, JPLIntUtilType *util, double body_states[][6], double *nutations);

/* Evaluates one row of a coefficient record (the Chebyshev series of
 * num_components components) at record_time[0] = t in [0, 1], the fraction
 * of the record elapsed; record_time[1] is the record length in the time
 * unit wanted for rates.  first: index from 0 of the row's first
 * coefficient.  velocity_flag 1: values into result[0..C-1]; 2: also rates
 * into result[3..3+C-1].  Shares the calling thread's term caches with
 * state.
 * Defined refusal: when num_coeffs is outside 1..JPL_MAX_CHEB_TERMS,
 * num_components outside 1..3 or num_subintervals < 1, nothing is
 * evaluated and the slots that would be written (values, and rates when
 * asked) are set to NaN. */
VELKAR_API void interp(const double *coeffs, int first, const double record_time[2], int num_coeffs,
                       int num_components, int num_subintervals, int velocity_flag, double *result);

/* Position and velocity (AU, AU/day) of target relative to centre at TDB
 * date tdb.  Codes: 1 Mercury, 2 Venus, 3 Earth, 4 Mars, 5 Jupiter,
 * 6 Saturn, 7 Uranus, 8 Neptune, 9 Pluto, 10 Moon, 11 Sun, 12 solar-system
 * barycentre, 13 Earth-Moon barycentre; targets 14 (nutations: angles in
 * posvel[0], [1], rates per day in [3], [4]) and 15 (librations: angles in
 * [0..2], rates per day in [3..5]), radians.  *error 0: success.  1: any
 * failure; posvel is untouched when no image is registered and all 0.0
 * otherwise (date outside the span, target equal to centre, target outside
 * 1..15 or centre outside 1..13, nutations or librations not held, or a
 * refusal of state). */
VELKAR_API void jplint(double tdb, int target, int centre, double posvel[6], int *error);

/* Position (AU) and velocity (AU/day) of a body (1 Mercury ... 9 Pluto,
 * 10 Sun, 11 Moon) relative to origin 0 (solar-system barycentre) or 1
 * (centre of the Sun) at TDB date tdb.  Status 0: written.  1: body_number
 * or origin out of range.  2: the ephemeris could not deliver (no image,
 * date outside its span, Sun relative to the Sun).  On a nonzero status
 * pos and vel are untouched. */
VELKAR_API short solarsystem(double tdb, short body_number, short origin, double pos[3],
                             double vel[3]);

/* solarsystem for a body record.  Status 0: success.  1: origin out of
 * range.  2: planet->kind is not 0.  11, 12: solarsystem returned 1, 2.
 * pos and vel are untouched on failure. */
VELKAR_API short ephemeris(double tdb, const body *planet, short origin, double pos[3],
                           double vel[3]);

/* Minor-planet ephemeris entry.  The library holds no minor-planet
 * ephemeris: *error is always 9, and the result is a zero-filled block of
 * six doubles from calloc (null if the allocation fails) that the caller
 * releases with free.  The arguments are not used. */
VELKAR_API double *readeph(int minor_number, const char *minor_name, double jd, int *error);

/* ------------------------------------------------------------------ */
/* Time scales and sidereal time                                       */
/* ------------------------------------------------------------------ */

/* TDB - TT in seconds at the date tdb_jd (days), and the TT Julian date
 * that corresponds to it.  Cannot fail. */
VELKAR_API void tdb2tdt(double tdb_jd, double *tt_jd, double *tdb_minus_tt);

/* Greenwich sidereal time in hours, [0, 24), of the UT1 Julian date
 * jd_high + jd_low (IAU 1982 mean sidereal time) plus the equation of the
 * equinoxes eq_eq (seconds of time; 0 for mean sidereal time).  Every
 * finite input gives a value in [0, 24); a date so remote that the series
 * overflows (|T| beyond about 1e102 centuries) gives 0. */
VELKAR_API void sidereal_time(double jd_high, double jd_low, double eq_eq, double *sidereal_hours);

/* ------------------------------------------------------------------ */
/* Nutation series                                                     */
/* ------------------------------------------------------------------ */

/* The five fundamental arguments of the IAU 1980 nutation theory (l, l',
 * F, D, Omega) in radians, each in [0, 2pi), at TDB Julian centuries from
 * T0. */
VELKAR_API void fund_args(double centuries, double arguments[5]);

/* IAU 1980 nutation (106 terms) in longitude and obliquity, arcseconds, at
 * TDB Julian centuries from T0; arguments receives the fundamental
 * arguments as fund_args gives them.  Always returns 0. */
VELKAR_API short nutation_angles(double centuries, double *nut_lon, double *nut_obl,
                                 double arguments[5]);

/* ------------------------------------------------------------------ */
/* Earth tilt and nutation rotation                                    */
/* ------------------------------------------------------------------ */

/* At TDB date tdb: mean and true obliquity of the ecliptic (degrees), the
 * equation of the equinoxes (seconds of time) and the nutation in longitude
 * and obliquity (arcseconds), the celestial-pole offsets included.  Keeps a
 * one-date cache of the nutation series (per thread, without the offsets), reused for a date within
 * 1e-6 day of the date the series was evaluated at (so a run of close calls never drifts further
 * than that); a date that is not a number is never served from the cache and gives NaN results. */
VELKAR_API void earthtilt(double tdb, double *mean_obliq, double *true_obliq, double *eq_eq,
                          double *nut_lon, double *nut_obl);

/* Sets the celestial-pole offsets in longitude and obliquity (arcseconds)
 * that earthtilt adds to the modelled nutation from its next call on, in
 * every thread (process-wide; the two values are set one after the other,
 * so a thread computing meanwhile may see one changed and not the other). */
VELKAR_API void cel_pole(double psi_offset, double eps_offset);

/* Rotates pos between the mean and the true equator and equinox of TDB
 * date tdb: direction 0 (FN0) mean to true, any other value true to mean.
 * pos_out may be the same array as pos.  Always returns 0. */
VELKAR_API short nutate(double tdb, short direction, const double pos[3], double pos_out[3]);

/* ------------------------------------------------------------------ */
/* Precession                                                          */
/* ------------------------------------------------------------------ */

/* IAU 1976 precession of pos from the mean equator and equinox of TDB date
 * jd_from to those of jd_to.  pos_out may be the same array as pos. */
VELKAR_API void precession(double jd_from, const double pos[3], double jd_to, double pos_out[3]);

/* ------------------------------------------------------------------ */
/* Earth rotation and observer position                                */
/* ------------------------------------------------------------------ */

/* Geocentric position (AU) and velocity (AU/day) of the site at the
 * sidereal time sidereal_hours (hours, at the longitude-zero meridian). */
VELKAR_API void terra(const site_info *location, double sidereal_hours, double site_pos[3],
                      double site_vel[3]);

/* Polar motion: x, y pole offsets in arcseconds, first-order rotation from
 * the terrestrial frame to that of the rotation axis.  pos_out may be the
 * same array as pos. */
VELKAR_API void wobble(double x, double y, const double pos[3], double pos_out[3]);

/* Rotation about the z axis by the sidereal angle (hours): Earth-fixed to
 * true equator and equinox of date.  pos_out may be the same array as
 * pos. */
VELKAR_API void spin(double sidereal_hours, const double pos[3], double pos_out[3]);

/* Earth-fixed vector to the mean equator and equinox of T0: polar motion
 * (skipped when x and y are both 0), rotation by the Greenwich apparent
 * sidereal time (skipped when 0), then, when the TT date tjd is not 0,
 * nutation true to mean and precession to T0.  With tjd 0 the result is
 * referred to the true equator and equinox of date.  pos_out may be pos. */
VELKAR_API void pnsw(double tjd, double sidereal_hours, double x, double y, const double pos[3],
                     double pos_out[3]);

/* ------------------------------------------------------------------ */
/* Earth state and light-path corrections                              */
/* ------------------------------------------------------------------ */

/* TDB date and the Earth's barycentric and heliocentric position (AU) and
 * velocity (AU/day) at TT date tjd, through a one-date cache (per thread)
 * shared with the planet places.  The cache answers only for what it was
 * filled from: when |tjd - cached date| <= 1e-6 day, earth has the same kind
 * and number, and no image was registered since (setJPLPtr), the TDB date
 * and vectors of the cached date are returned; otherwise it is refreshed.
 * An empty cache (at a thread's start, after a failure) never answers,
 * whatever the date; a tjd that is not a number never matches the cache and
 * fails with 2.  The state is the one of body earth->number (its kind is
 * not read otherwise).  Status 0: all written.  1, 2: the status of
 * solarsystem (body number out of range; ephemeris cannot deliver);
 * outputs untouched and the cache emptied. */
VELKAR_API short get_earth(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                           double earth_bary_vel[3], double earth_helio_pos[3],
                           double earth_helio_vel[3]);

/* Moves the origin of a barycentric position to the observer: pos_out =
 * pos - observer_pos (AU), lighttime = |pos_out| / C (days). */
VELKAR_API void bary_to_geo(const double pos[3], const double observer_pos[3], double pos_out[3],
                            double *lighttime);

/* Deflects the observer-centred position pos by the Sun's gravity
 * (observer_helio: the observer relative to the Sun, AU), for a source at
 * its finite distance.  Unchanged within 1e-10 of alignment with the Sun
 * (|cosine of the elongation| > 0.9999999999), and unchanged when pos or
 * observer_helio is the zero vector.  pos_out may be an input.  Returns 0. */
VELKAR_API short sun_field(const double pos[3], const double observer_helio[3], double pos_out[3]);

/* Relativistic aberration of pos by the observer's barycentric velocity
 * (AU/day); lighttime in days, or 0 to derive it from |pos|.  An observer
 * at rest leaves pos unchanged; a zero pos (with lighttime 0) stays zero.
 * pos_out may be an input.  Returns 0. */
VELKAR_API short aberration(const double pos[3], const double observer_vel[3], double lighttime,
                            double pos_out[3]);

/* ------------------------------------------------------------------ */
/* Star places                                                         */
/* ------------------------------------------------------------------ */

/* Places of a star (entry at epoch and equinox T0) at TT date tjd: ra
 * hours [0, 24), dec degrees.  apparent: geocentric, true equator and
 * equinox of date; virtual: geocentric, mean equator and equinox of T0
 * with deflection and aberration; astrometric: geocentric, T0, without
 * them; topocentric and local: as apparent and virtual for an observer at
 * the site (delta_t = TT - UT1, seconds).  Status 0: written.  5
 * (VELKAR_STATUS_BAD_STAR): ra, dec, pm_ra, pm_dec, parallax or
 * radial_velocity of the entry is a NaN or an infinity, checked once the
 * Earth state is had: ra = dec = 0.  1, 2: the status of get_earth, which
 * comes first, with ra = dec = 0.  Finite numbers are
 * all placed; motions so large that the moved position overflows give a
 * NaN place with status 0, which the caller tests for. */
VELKAR_API short app_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                          double *dec);
VELKAR_API short virtual_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                              double *dec);
VELKAR_API short astro_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                            double *dec);
VELKAR_API short topo_star(double tjd, const body *earth, double delta_t, const cat_entry *star,
                           const site_info *location, double *ra, double *dec);
VELKAR_API short local_star(double tjd, const body *earth, double delta_t, const cat_entry *star,
                            const site_info *location, double *ra, double *dec);

/* Mean place at T0 (hours [0, 24), degrees) of the apparent place ra, dec
 * at TT date tjd, by iteration on app_star (a star without space motion);
 * the search ends when either coordinate meets its tolerance (1e-10 h,
 * 1e-9 degree).  An ra whole turns outside [0, 24) gives the result of the
 * same hour in [0, 24).  Status 0: converged.  1: no convergence in 20
 * evaluations (also for an ra or dec that is not a number, and very near
 * the poles at dates far from T0).  11, 12: app_star failed with 1, 2.  On
 * a nonzero status both outputs are 0. */
VELKAR_API short mean_star(double tjd, const body *earth, double ra, double dec, double *mean_ra,
                           double *mean_dec);

/* ------------------------------------------------------------------ */
/* Planet places                                                       */
/* ------------------------------------------------------------------ */

/* Places of a Sun, Moon or major planet (kind 0) at TT date tjd, with the
 * light-time iteration: ra hours [0, 24), dec degrees, dis the geometric
 * distance at tdb from the Earth's centre (or the site), AU.  apparent:
 * true equator and equinox of date; virtual: T0 with deflection and
 * aberration; astrometric: T0 without them; topocentric and local: as
 * apparent and virtual from the site (delta_t = TT - UT1, seconds).
 * The body is evaluated again at each retarded date until two successive
 * retarded dates agree to 1e-8 day; dis is written after the first,
 * geometric evaluation.  The iteration is bounded: after 100 passes
 * without agreement (a body receding at or above the speed of light in a
 * malformed ephemeris) the place fails with status 3.  A retarded date
 * that is not a number goes to the ephemeris, which refuses it (12).
 * Status 0: written.  2: planet->kind is not 0.  3: the light-time
 * iteration did not converge.  4: planet is the observer's body (the same
 * kind and number as earth: the Earth seen from the Earth); nothing is
 * evaluated, ra, dec and dis are 0.  11, 12: a solarsystem call returned 1 or 2
 * (for the Earth or for the body).  ra and dec are 0 after every failure;
 * dis is zeroed as follows, and otherwise keeps what it held (after a
 * failure within the iteration, the geometric distance):
 *   Earth state failed: topo_planet only;
 *   kind not 0, or the first evaluation failed: all but virtual_planet;
 *   the iteration failed (11, 12 or 3): app_, astro_ and topo_planet. */
VELKAR_API short app_planet(double tjd, const body *planet, const body *earth, double *ra,
                            double *dec, double *dis);
VELKAR_API short virtual_planet(double tjd, const body *planet, const body *earth, double *ra,
                                double *dec, double *dis);
VELKAR_API short astro_planet(double tjd, const body *planet, const body *earth, double *ra,
                              double *dec, double *dis);
VELKAR_API short topo_planet(double tjd, const body *planet, const body *earth, double delta_t,
                             const site_info *location, double *ra, double *dec, double *dis);
VELKAR_API short local_planet(double tjd, const body *planet, const body *earth, double delta_t,
                              const site_info *location, double *ra, double *dec, double *dis);

/* ------------------------------------------------------------------ */
/* Catalog transformation                                              */
/* ------------------------------------------------------------------ */

/* Moves a catalog entry to a new epoch (option 1: linear motion of the
 * barycentric position along the space motion), a new equinox (2: IAU 1976
 * precession of position and velocity), both (3: motion, then precession)
 * or neither (other values).  Dates below 10000 are Julian epoch years
 * (year y is JD (y - 2000) * 365.25 + T0), others Julian dates.  A parallax
 * <= 0 is taken as 1e-7 arcsec; a resulting parallax <= 1.01e-7 arcsec is
 * written as 0 with the input's radial velocity.  newcat_id is cut to 3
 * characters (a null newcat_id gives an empty code); star_name and
 * star_number are carried over.  Every field of newcat is written; the
 * input is read in full first, so newcat may be the same record as incat.
 * Defined refusal (there is no status): when date_incat, date_newcat or
 * a number of incat (ra, dec, pm_ra, pm_dec, parallax, radial_velocity) is
 * a NaN or an infinity, whatever the option, nothing is moved: ra, dec,
 * pm_ra, pm_dec, parallax and radial_velocity of newcat are all NaN (the
 * code, name and number are written as above), so one test of newcat->ra
 * tells the caller.  Finite input is moved as described, and very large
 * motions or dates can still overflow into NaN fields. */
VELKAR_API void transform_cat(short option, double date_incat, const cat_entry *incat,
                              double date_newcat, const char *newcat_id, cat_entry *newcat);

/* Entry in Hipparcos units at J1991.25 (ra, dec degrees; pm_ra mas/yr
 * along the great circle; pm_dec mas/yr; parallax mas; rv km/s) to an
 * entry in ordinary units at J2000.0 with catalog code "FK5": transform_cat
 * option 1 from JD 2448349.0625 to JD 2451545.0; no frame rotation.  fk5
 * may be the same record as hipparcos.  A number of hipparcos that is not
 * finite gives the NaN fields of transform_cat's refusal. */
VELKAR_API void transform_hip(const cat_entry *hipparcos, cat_entry *fk5);

/* ------------------------------------------------------------------ */
/* Horizon coordinates and refraction                                  */
/* ------------------------------------------------------------------ */

/* Refraction modes of equ2hor and refract (refr_mode). */
enum {
    VELKAR_REFRACTION_NONE = 0,     /* no refraction (equ2hor) */
    VELKAR_REFRACTION_STANDARD = 1, /* standard atmosphere at the site's
                                       height (any value but 0 and 2) */
    VELKAR_REFRACTION_SITE = 2      /* the site's pressure and temperature */
};

/* Zenith distance and azimuth (degrees; azimuth from north through east,
 * [0, 360)) at the site of an object at ra (hours), dec (degrees), true
 * equator and equinox of TT date tjd; delta_t = TT - UT1 seconds; x, y pole
 * offsets in arcseconds.  refr_mode 0: no refraction; 2: the site's
 * atmosphere; other: standard atmosphere.  With refraction the zenith
 * distance is the observed one and ra_refr, dec_refr the refracted
 * equatorial place; otherwise they equal ra, dec.  *azimuth is kept (reduced
 * into [0, 360)) when the object is exactly at the zenith or nadir, and is
 * NaN when the direction is not a number.
 *
 * Refraction is found by iteration (at most 50 passes; real atmospheres
 * settle to 5e-5 degrees within 12).  Sites whose pressure and temperature
 * are not physical (e.g. temperature -273 C with refr_mode 2, which makes
 * the refraction infinite, or pressures that make the refraction exceed
 * the zenith distance) can make the iteration cycle or diverge: after 50
 * passes without settling *zenith_dist is NaN, *ra_refr = ra and
 * *dec_refr = dec, *azimuth is the geometric one.  A NaN pressure or
 * temperature ends the iteration at once with *zenith_dist NaN and ra, dec
 * unchanged. */
VELKAR_API void equ2hor(double tjd, double delta_t, double x, double y, const site_info *location,
                        double ra, double dec, short refr_mode, double *zenith_dist,
                        double *azimuth, double *ra_refr, double *dec_refr);

/* Atmospheric refraction in degrees at zenith distance zenith_dist
 * (degrees); 0 outside [0.1, 91].  refr_mode 2: the site's pressure and
 * temperature; other values: standard atmosphere at the site's height. */
VELKAR_API double refract(const site_info *location, short refr_mode, double zenith_dist);

/* ------------------------------------------------------------------ */
/* Modern models: IAU 2006 precession, IAU 2000A nutation, frame bias  */
/* ------------------------------------------------------------------ */
/*
 * The models of the IERS Conventions 2010 beside the classic IAU 1976
 * precession and IAU 1980 nutation above.  Dates: "tt" a TT Julian date,
 * "ut1" a UT1 Julian date.  Angles in radians unless stated; nutation and
 * celestial-pole offsets in arcseconds as nutation_angles and cel_pole give
 * them; sidereal times in hours.  Matrices are rows first: v_out = r v_in.
 */

/* Model choices of the places and the horizon. */
#define VELKAR_MODEL_IAU1980 0
#define VELKAR_MODEL_IAU2006 1

/* Chooses the models of the places and the horizon, process-wide (like
 * cel_pole).  VELKAR_MODEL_IAU1980 (the default): IAU 1976 precession,
 * IAU 1980 nutation and the IAU 1982 sidereal time, as described above.
 * VELKAR_MODEL_IAU2006: astrometric and virtual places in the GCRS (the
 * frame of the ephemeris; no bias rotation is applied to them); apparent
 * and topocentric places on the true equator and equinox of date through
 * velkar_bpn_2006; the observer's site (topo_*, local_*) through polar
 * motion (velkar_polar_motion_2006), the IAU 2006 sidereal time of the UT1
 * date in two parts and velkar_bpn_2006, its kilometres made AU with the
 * registered ephemeris's own AU; equ2hor through the same polar motion and
 * sidereal time; mean_star, which inverts app_star, then gives a place in
 * the GCRS.  The light path under VELKAR_MODEL_IAU2006 is that of the IERS
 * Conventions 2010: the light time of a body iterated until two passes
 * agree to 1e-13 day, the body taken at that retarded date; a star's space
 * motion over the interval from T0 plus the light time of the observer's
 * offset from the barycentre along the line of sight (the Roemer delay);
 * light deflected by the Sun (mass 1), Jupiter (1/1047.348644 of the Sun's)
 * and Saturn (1/3497.9018), and for an observer at a site by the Earth
 * (1/332946.0487), each body moved back along its velocity to where the
 * light passed it, a body of the ephemeris deflected at its finite
 * distance, the deflection held at its value at the deflector's limb
 * (radii 696000, 71492, 60268, 6378.137 km) for light that would pass
 * within it; the speed of light 299792.458 km/s in the ephemeris's AU.
 * The celestial-pole offsets of velkar_cel_pole_2006 act under
 * the modern model, those of cel_pole under the classic one.  The exported
 * classic functions (nutation_angles, precession, nutate, earthtilt,
 * sidereal_time, ...) keep their models whatever the choice.  Returns 0 when
 * the choice is made, 1 (the choice left as it was) for any other value of
 * model. */
VELKAR_API int velkar_set_model(int model);

/* The model choice in force: VELKAR_MODEL_IAU1980 or VELKAR_MODEL_IAU2006. */
VELKAR_API int velkar_model(void);

/* IAU 2000A nutation (678 lunisolar and 687 planetary terms) with the IAU
 * 2006 adjustments (IERS Conventions 2010, eq. 5.35) at TT date tt:
 * *dpsi, *deps the nutation in longitude and obliquity, arcseconds.  No
 * celestial-pole offsets are added. */
VELKAR_API void velkar_nutation_2000a(double tt, double *dpsi, double *deps);

/* The IAU 2000A series as published, without the IAU 2006 adjustments;
 * arcseconds. */
VELKAR_API void velkar_nutation_2000a_unadjusted(double tt, double *dpsi, double *deps);

/* Fukushima-Williams angles of the IAU 2006 precession at TT date tt,
 * radians: *gamb gamma-bar, *phib phi-bar, *psib psi-bar (the frame bias
 * included) and *epsa the IAU 2006 mean obliquity of date. */
VELKAR_API void velkar_precession_angles_2006(double tt, double *gamb, double *phib, double *psib,
                                              double *epsa);

/* IAU 2006 mean obliquity of the ecliptic at TT date tt, radians. */
VELKAR_API double velkar_mean_obliquity_2006(double tt);

/* Frame bias: the matrix from the GCRS to the mean equator and equinox of
 * J2000.0 (the IAU 2006 model). */
VELKAR_API void velkar_frame_bias_2006(double r[3][3]);

/* IAU 2006 precession: the matrix from the mean equator and equinox of
 * J2000.0 to those of TT date tt. */
VELKAR_API void velkar_precession_2006(double tt, double r[3][3]);

/* Frame bias and precession: the matrix from the GCRS to the mean equator
 * and equinox of TT date tt. */
VELKAR_API void velkar_bias_precession_2006(double tt, double r[3][3]);

/* Frame bias, IAU 2006 precession and IAU 2000A nutation (2006 adjusted,
 * with the celestial-pole offsets of velkar_cel_pole_2006): the matrix from
 * the GCRS to the true equator and equinox of TT date tt,
 * v_date = r v_gcrs. */
VELKAR_API void velkar_bpn_2006(double tt, double r[3][3]);

/* Sets the celestial-pole offsets dX, dY (arcseconds; the IERS series of
 * the offsets of the CIP from the IAU 2006/2000A model, e.g. the dX, dY of
 * the IERS Earth orientation data, converted from milliarcseconds),
 * process-wide; 0, 0 initially.  They act where the IERS Conventions apply
 * them in the equinox-based transformation: converted to corrections of
 * the nutation in longitude and obliquity (velkar_pole_offsets_2006), they
 * enter velkar_bpn_2006, velkar_ee_2006, velkar_gast_2006 and the places
 * and horizon under VELKAR_MODEL_IAU2006.  velkar_nutation_2000a gives the
 * model alone.  dX is stored, then dY, with no lock: a call running
 * meanwhile in another thread may use the new dX with the old dY or the
 * old dX with the new dY, and one that reads them at several steps may
 * use different pairs in different steps; a call that starts after this
 * one has returned (see the header's first comment) uses both new
 * values. */
VELKAR_API void velkar_cel_pole_2006(double dx, double dy);

/* The corrections *ddpsi, *ddeps (arcseconds) to the nutation in longitude
 * and obliquity that are equivalent to celestial-pole offsets dx, dy
 * (arcseconds) at TT date tt (IERS Conventions 2010, eq. 5.27, inverted). */
VELKAR_API void velkar_pole_offsets_2006(double tt, double dx, double dy, double *ddpsi,
                                         double *ddeps);

/* Earth rotation angle (IERS Conventions 2010, eq. 5.15) at UT1 date ut1,
 * radians in [0, 2 pi). */
VELKAR_API double velkar_era(double ut1);

/* IAU 2006 Greenwich mean sidereal time (the Earth rotation angle plus the
 * polynomial of eq. 5.32) at UT1 date ut1 and TT date tt, hours [0, 24). */
VELKAR_API double velkar_gmst_2006(double ut1, double tt);

/* The complementary terms of the equation of the equinoxes (IERS
 * Conventions 2010, table 5.2e) at TT date tt, arcseconds. */
VELKAR_API double velkar_eect_2006(double tt);

/* Equation of the equinoxes at TT date tt, seconds of time (as earthtilt
 * gives eq_eq): Greenwich apparent less mean sidereal
 * time, velkar_gast_2006 less velkar_gmst_2006 (with the celestial-pole
 * offsets), that is minus the equation of the origins less the polynomial
 * of the IAU 2006 mean sidereal time, as ERFA's eraEe06a forms it.  The
 * series form (the IAU 2006 adjusted nutation in longitude times the
 * cosine of the mean obliquity, plus the complementary terms) differs
 * from it by up to 3.6e-12 rad over 1900-2100, the difference of the
 * CIO-based and the equinox-based models. */
VELKAR_API double velkar_ee_2006(double tt);

/* Greenwich apparent sidereal time at UT1 date ut1 and TT date tt, hours
 * [0, 24): the Earth rotation angle less the equation of the origins (IERS
 * Conventions 2010, eq. 5.31), from velkar_bpn_2006 and the IAU 2006 CIO
 * locator s (table 5.2d).  It is velkar_gmst_2006 plus velkar_ee_2006 to
 * the rounding (under 1e-15 rad). */
VELKAR_API double velkar_gast_2006(double ut1, double tt);

/* Two-part dates, as ERFA takes them: a Julian date as the sum of two
 * doubles (e.g. the whole day and its fraction, or 2400000.5 and a modified
 * Julian date), so that the angles keep the resolution of the fraction
 * (one double of a Julian date resolves 40 microseconds of time, 0.6 mas
 * of the Earth's rotation).  Each gives the one-double function's value
 * for the date ut1a + ut1b (and tta + ttb): velkar_era_2part the Earth
 * rotation angle (eq. 5.15), radians [0, 2 pi); the IAU 2006 mean and
 * apparent sidereal times as velkar_gmst_2006 and velkar_gast_2006 give
 * them (the celestial-pole offsets of velkar_cel_pole_2006 in the latter),
 * hours [0, 24).  Under VELKAR_MODEL_IAU2006 the sites and equ2hor take
 * the sidereal time of the UT1 date in two parts, tjd and
 * -delta_t / 86400. */
VELKAR_API double velkar_era_2part(double ut1a, double ut1b);
VELKAR_API double velkar_gmst_2006_2part(double ut1a, double ut1b, double tta, double ttb);
VELKAR_API double velkar_gast_2006_2part(double ut1a, double ut1b, double tta, double ttb);

/* Sets the pole coordinates xp, yp (arcseconds; the polar motion of the
 * IERS Earth orientation data), process-wide; 0, 0 initially.  Under
 * VELKAR_MODEL_IAU2006 the observer's site of topo_*, local_* and the batch
 * places at a site is carried from its terrestrial coordinates through
 * polar motion with the TIO locator s' (velkar_itrs_to_tirs_2006), the
 * Earth's rotation (velkar_gast_2006) and velkar_bpn_2006 transposed, as
 * in IERS Conventions 2010, chapter 5.  The classic models and equ2hor,
 * which takes its own x, y, do not read them. */
VELKAR_API void velkar_polar_motion_2006(double xp, double yp);

/* Polar motion W = R3(-s') R2(xp) R1(yp) (IERS Conventions 2010, eq. 5.3,
 * s' = -47 microarcseconds a century of TT): the vector itrs of the
 * terrestrial reference system to tirs in the terrestrial intermediate
 * system at TT date tt, pole coordinates xp, yp in arcseconds.  tirs may be
 * itrs. */
VELKAR_API void velkar_itrs_to_tirs_2006(double tt, double xp, double yp, const double itrs[3],
                                         double tirs[3]);

/* ------------------------------------------------------------------ */
/* Batch places: many stars at one date, one body at many dates        */
/* ------------------------------------------------------------------ */

/* The kinds of place (the place argument of a batch function). */
enum {
    VELKAR_APPARENT = 0,    /* app_star, app_planet */
    VELKAR_VIRTUAL = 1,     /* virtual_star, virtual_planet */
    VELKAR_ASTROMETRIC = 2, /* astro_star, astro_planet */
    VELKAR_TOPOCENTRIC = 3, /* topo_star, topo_planet */
    VELKAR_LOCAL = 4        /* local_star, local_planet */
};

/* Returned by a batch function, with nothing written, for a place outside
 * 0..4 or a negative thread count, and for a null pointer that the call
 * needs (earth, planet, the location of the topocentric and local places,
 * and when n > 0 the input and output columns that are not optional). */
#define VELKAR_BATCH_BAD_ARGUMENT 100
#define VELKAR_BATCH_NULL_POINTER 101

/* Row status of velkar_planet_places_rows for a row whose own TT - UT1 or
 * celestial-pole offset enters its place and is not a finite number: the
 * row has no place (ra, dec and dis 0). */
#define VELKAR_BATCH_BAD_ROW_VALUE 102

/* Places of n stars at TT date tjd.  Row k is the star that make_cat_entry
 * builds from ra[k] (hours), dec[k] (degrees), pm_ra[k] (seconds of time
 * per Julian century), pm_dec[k] (arcseconds per Julian century),
 * parallax[k] (arcseconds) and radial_velocity[k] (km/s), at epoch and
 * equinox T0; pm_ra, pm_dec, parallax and radial_velocity may be null for
 * columns of zeros.  place: VELKAR_APPARENT, VELKAR_VIRTUAL,
 * VELKAR_ASTROMETRIC, VELKAR_TOPOCENTRIC or VELKAR_LOCAL; the last two use
 * location and delta_t (TT - UT1, seconds) as topo_star and local_star do.
 * ra_out[k] (hours, [0, 24)) and dec_out[k] (degrees) are bit for bit what
 * the one-star function gives for row k when called from this thread, and
 * status[k] (status may be null) its status: 0; VELKAR_STATUS_BAD_STAR
 * (5) with ra_out[k] = dec_out[k] = 0 for a row holding a NaN or an
 * infinity (a null column counts as zeros); or the status of get_earth
 * (1, 2) with ra_out[k] = dec_out[k] = 0 for every row.  The work of the
 * date (the Earth state through this thread's cache, the observer at the
 * site, the rotations) is done once, by the calling thread.
 * threads: 0 uses every processor the process may run on, 1 the calling
 * thread only, k > 1 at most k threads (fewer for small n).  The rows are
 * cut into contiguous blocks, a few per thread; the calling thread takes
 * the first, and it and the library's helper threads take the others in
 * turn.  The helpers are kept between calls: started on the first call
 * that needs them (the only time a batch call allocates), waiting between
 * calls, stopped when the library is unloaded or the process exits; a
 * child made by fork starts with none.  One call runs on them at a time (a
 * call from another thread meanwhile waits for it); their signals are
 * blocked.  Settings: the calling thread reads them while it prepares the
 * date, before any row is computed (the model choice once, the image for
 * the Earth state, the celestial-pole offsets for the site and the
 * rotation of date); the rows use only what it read, so a change made
 * after that, during the rest of the call, reaches no row.  Returns 0
 * when every row succeeded, otherwise
 * the status of the first row that failed; VELKAR_BATCH_BAD_ARGUMENT or
 * VELKAR_BATCH_NULL_POINTER with nothing written.  n = 0 returns 0. */
VELKAR_API short velkar_star_places(int place, double tjd, const body *earth, double delta_t,
                                    const site_info *location, size_t n, const double *ra,
                                    const double *dec, const double *pm_ra, const double *pm_dec,
                                    const double *parallax, const double *radial_velocity,
                                    double *ra_out, double *dec_out, short *status, int threads);

/* Horizon places of n stars at TT date tjd seen from location: place
 * VELKAR_TOPOCENTRIC (topo_star) or VELKAR_LOCAL (local_star), the stars
 * given as for velkar_star_places, delta_t = TT - UT1 (seconds), x, y the
 * pole offsets (arcseconds) and refr_mode the refraction mode of equ2hor.
 * ra_out[k] (hours) and dec_out[k] (degrees) are the place, and
 * zenith_dist[k], azimuth[k] (degrees) and ra_refr[k] (hours), dec_refr[k]
 * (degrees) what equ2hor(tjd, delta_t, x, y, location, ra_out[k],
 * dec_out[k], refr_mode, ...) gives for it, with *azimuth = 0 on entry (so
 * azimuth[k] is 0 at the zenith and the nadir; zenith_dist[k] is NaN where
 * the refraction does not settle), all bit for bit what the one-star
 * functions give when called from this thread.  ra_refr, dec_refr and
 * status may be null (not written).  status[k]: 0; VELKAR_STATUS_BAD_STAR
 * for a row holding a number that is not finite, as the one-star places
 * refuse it, with every output of that row 0; or the status of get_earth
 * (1, 2) with every output 0 for every row.  The date's work and
 * the site's frame of date are done once, by the calling thread; the
 * places go through the lanes of velkar_star_places, the horizon
 * coordinates star by star.  threads and the return value as for
 * velkar_star_places; VELKAR_BATCH_BAD_ARGUMENT for another place or a
 * negative thread count, VELKAR_BATCH_NULL_POINTER for a null earth or
 * location or, when n > 0, a null ra, dec, ra_out, dec_out, zenith_dist
 * or azimuth, with nothing written. */
VELKAR_API short velkar_star_horizon(int place, double tjd, const body *earth, double delta_t,
                                     double x, double y, const site_info *location, short refr_mode,
                                     size_t n, const double *ra, const double *dec,
                                     const double *pm_ra, const double *pm_dec,
                                     const double *parallax, const double *radial_velocity,
                                     double *ra_out, double *dec_out, double *zenith_dist,
                                     double *azimuth, double *ra_refr, double *dec_refr,
                                     short *status, int threads);

/* velkar_star_horizon at the TT date tt1 + tt2 (two parts, as for
 * velkar_star_place_2part below): row k bit for bit what
 * velkar_star_place_2part and then velkar_equ2hor_2part (with *azimuth = 0
 * on entry) give for it, the rest (outputs, statuses, refusals, threads
 * and the return value) as for velkar_star_horizon. */
VELKAR_API short velkar_star_horizon_2part(
    int place, double tt1, double tt2, const body *earth, double delta_t, double x, double y,
    const site_info *location, short refr_mode, size_t n, const double *ra, const double *dec,
    const double *pm_ra, const double *pm_dec, const double *parallax,
    const double *radial_velocity, double *ra_out, double *dec_out, double *zenith_dist,
    double *azimuth, double *ra_refr, double *dec_refr, short *status, int threads);

/* A star in the units of catalogs such as Gaia's, ra_deg, dec_deg (ICRS
 * degrees), pmra (mas/yr along the great circle, that is times cos dec),
 * pmdec (mas/yr), parallax_mas (mas) and rv_kms (km/s) at Julian epoch
 * year epoch, to an entry in the library's units at epoch J2000.0:
 * pm_ra = pmra / cos(dec) / 150 (0 within 1e-12 of a pole in cos dec),
 * pm_dec = pmdec / 10, parallax = parallax_mas / 1000, an ra of 24 h made
 * 0, then for an epoch other than 2000.0 transform_cat option 1 from epoch
 * to 2000.0.  The catalog code is "CAT", the name empty, the number 0.
 * No value is checked (see velkar_catalog_entries). */
VELKAR_API void velkar_catalog_entry(double ra_deg, double dec_deg, double pmra, double pmdec,
                                     double parallax_mas, double rv_kms, double epoch,
                                     cat_entry *entry);

/* velkar_catalog_entry for n rows, in columns: row k from ra_deg[k] ..
 * rv_kms[k] (pmra, pmdec, parallax_mas and rv_kms may be null for columns
 * of zeros) at epoch[k] (epoch null: epoch_all for every row), to ra[k]
 * (hours), dec[k] (degrees), pm_ra[k], pm_dec[k], parallax[k] and
 * radial_velocity[k], bit for bit what velkar_catalog_entry gives, with
 * status[k] (status may be null) 0.  A row holding a value that is not a
 * finite number, a right ascension outside [0, 360], a declination beyond
 * +-90 or an epoch outside [-10000, 10000] gets status
 * VELKAR_BATCH_BAD_ROW_VALUE and NaN in its six outputs.  threads as for
 * velkar_star_places.  Returns 0 when every row was converted, otherwise
 * VELKAR_BATCH_BAD_ROW_VALUE; VELKAR_BATCH_BAD_ARGUMENT for a negative
 * thread count and, when n > 0, VELKAR_BATCH_NULL_POINTER for a null
 * column that is not optional, with nothing written. */
VELKAR_API short velkar_catalog_entries(size_t n, const double *ra_deg, const double *dec_deg,
                                        const double *pmra, const double *pmdec,
                                        const double *parallax_mas, const double *rv_kms,
                                        const double *epoch, double epoch_all, double *ra,
                                        double *dec, double *pm_ra, double *pm_dec,
                                        double *parallax, double *radial_velocity, short *status,
                                        int threads);

/* Places of one body at n TT dates tjd[k]: ra[k] (hours), dec[k] (degrees),
 * dis[k] (AU) and status[k] (status may be null) are what app_planet,
 * virtual_planet, astro_planet, topo_planet or local_planet (by place, as
 * for velkar_star_places) gives for date k, outputs on failure included,
 * as if called for the rows in order from the calling thread.  (The
 * one-date functions reuse the Earth state and the nutation series for a
 * date within 1e-6 day of the one before; the rows are split among the
 * threads only between dates more than 3e-6 day apart, so that this holds
 * whatever the split.)  Settings: each row reads them in the thread that
 * computes it, as its one-date function does (the geocentric places of
 * a body seen from the Earth read the model choice once for the call, the
 * others at each row): a change made during the call may reach some rows
 * and not others, with no order between rows computed by different
 * threads, and a row that overlaps it is as a one-date call that does.
 * threads, the return value and the refusals as for velkar_star_places. */
VELKAR_API short velkar_planet_places(int place, size_t n, const double *tjd, const body *planet,
                                      const body *earth, double delta_t, const site_info *location,
                                      double *ra, double *dec, double *dis, short *status,
                                      int threads);

/* velkar_planet_places with values of its own for each row: row k takes
 * TT - UT1 delta_t_rows[k] (seconds; null: delta_t for every row) and the
 * celestial-pole offsets dX = dx_rows[k], dY = dy_rows[k] (arcseconds; a
 * null column: the offset of velkar_cel_pole_2006 in force) in place of
 * those of velkar_cel_pole_2006.  Row k is bit for bit what the one-date
 * function gives for date k with TT - UT1 delta_t_rows[k] after
 * velkar_cel_pole_2006(dx_rows[k], dy_rows[k]), as if called for the rows
 * in order from the calling thread; the process-wide offsets are not
 * changed (other threads go on reading them).  TT - UT1 enters the
 * topocentric and local places only; dX, dY enter under
 * VELKAR_MODEL_IAU2006 only, and not the virtual and astrometric places
 * (columns that enter no place are not read).  A row whose own TT - UT1,
 * dX or dY enters its place and is not a finite number gets status
 * VELKAR_BATCH_BAD_ROW_VALUE with ra[k] = dec[k] = dis[k] = 0.  threads,
 * the return value (the status of the first row that failed) and the
 * refusals as for velkar_planet_places. */
VELKAR_API short velkar_planet_places_rows(int place, size_t n, const double *tjd,
                                           const body *planet, const body *earth, double delta_t,
                                           const double *delta_t_rows, const double *dx_rows,
                                           const double *dy_rows, const site_info *location,
                                           double *ra, double *dec, double *dis, short *status,
                                           int threads);

/* velkar_star_places at the TT date tt1 + tt2 (two parts, as for
 * velkar_star_place_2part below): row k bit for bit what
 * velkar_star_place_2part gives for it, the rest as for
 * velkar_star_places. */
VELKAR_API short velkar_star_places_2part(int place, double tt1, double tt2, const body *earth,
                                          double delta_t, const site_info *location, size_t n,
                                          const double *ra, const double *dec, const double *pm_ra,
                                          const double *pm_dec, const double *parallax,
                                          const double *radial_velocity, double *ra_out,
                                          double *dec_out, short *status, int threads);

/* velkar_planet_places_rows at the two-part TT dates tt1[k] + tt2[k] (as
 * for velkar_planet_place_2part below): row k bit for bit what
 * velkar_planet_place_2part gives for it (with the row's own TT - UT1 and
 * offsets), as if called for the rows in order from the calling thread;
 * the rows are split among threads between dates (the doubles of the
 * sums) more than 3e-6 day apart, and the geocentric places go four
 * dates at a time as in velkar_planet_places.  Arguments, the return
 * value and the refusals as for velkar_planet_places_rows, tt2 (not
 * optional) as tjd. */
VELKAR_API short velkar_planet_places_2part(int place, size_t n, const double *tt1,
                                            const double *tt2, const body *planet,
                                            const body *earth, double delta_t,
                                            const double *delta_t_rows, const double *dx_rows,
                                            const double *dy_rows, const site_info *location,
                                            double *ra, double *dec, double *dis, short *status,
                                            int threads);

/* Places at two-part dates: the TT date is tt1 + tt2 days, any split (as
 * ERFA takes dates: e.g. the whole day and its fraction, or 2400000.5 and a
 * modified Julian date).  place is a kind of place as for the batch
 * functions; delta_t (TT - UT1, seconds) and location enter the
 * topocentric and local places only (location may be null for the
 * others).  Under VELKAR_MODEL_IAU2006 the date is taken as the double
 * nearest tt1 + tt2 and the rest that double drops: the rest reaches the
 * Earth rotation angle at the site (velkar_era_2part), and the Earth, the
 * site and the body are moved over it by their velocities (1e-12 m of
 * acceleration over 20 microseconds); the precession-nutation, TDB and
 * the deflecting bodies take the double (they move by far less than a
 * microarcsecond over 40 microseconds).  At a date a double holds
 * exactly, (tjd, 0.0) or any split of it whose parts sum exactly, the
 * result is the one-double function's to the bit.  Under
 * VELKAR_MODEL_IAU1980 each gives what the one-double function gives at
 * tt1 + tt2, rounded to one double.
 * velkar_star_place_2part: ra (hours), dec (degrees) and the status as
 * app_star, virtual_star, astro_star, topo_star or local_star give them;
 * velkar_planet_place_2part: ra, dec, dis (AU) and the status as
 * app_planet .. local_planet give them (outputs on failure included).
 * Both return VELKAR_BATCH_BAD_ARGUMENT for a place outside 0..4 and
 * VELKAR_BATCH_NULL_POINTER for a null pointer the call needs, with
 * nothing written. */
VELKAR_API short velkar_star_place_2part(int place, double tt1, double tt2, const body *earth,
                                         double delta_t, const site_info *location,
                                         const cat_entry *star, double *ra, double *dec);
VELKAR_API short velkar_planet_place_2part(int place, double tt1, double tt2, const body *planet,
                                           const body *earth, double delta_t,
                                           const site_info *location, double *ra, double *dec,
                                           double *dis);

/* equ2hor at the TT date tt1 + tt2 (two parts, as above): under
 * VELKAR_MODEL_IAU2006 the part one double drops reaches the Earth
 * rotation angle; under VELKAR_MODEL_IAU1980 what equ2hor gives at
 * tt1 + tt2.  Arguments and outputs as for equ2hor. */
VELKAR_API void velkar_equ2hor_2part(double tt1, double tt2, double delta_t, double x, double y,
                                     const site_info *location, double ra, double dec,
                                     short refr_mode, double *zenith_dist, double *azimuth,
                                     double *ra_refr, double *dec_refr);

/* ------------------------------------------------------------------ */
/* Small bodies: comets and asteroids                                  */
/* ------------------------------------------------------------------ */

/* Osculating heliocentric elements of a small body on the ecliptic and
 * mean equinox of J2000.0 (the ecliptic of the element catalogs, inclined
 * by 84381.448 arcseconds to the equator of the ephemeris frame).  The
 * perihelion distance and the time of perihelion define every conic:
 * elliptic (e < 1), parabolic (e = 1) and hyperbolic (e > 1). */
typedef struct velkar_orbit {
    double q;    /* perihelion distance, AU (> 0) */
    double e;    /* eccentricity (>= 0) */
    double i;    /* inclination, degrees */
    double node; /* longitude of the ascending node, degrees */
    double peri; /* argument of perihelion, degrees */
    double tp;   /* time of perihelion passage, TDB Julian date */
} velkar_orbit;

/* A body whose barycentric state the caller supplies: state(context, tdb,
 * pos, vel) writes the position (AU) and velocity (AU/day) relative to the
 * solar-system barycentre in the ephemeris frame at TDB date tdb and
 * returns 0, or returns a nonzero status with pos and vel untouched.  It
 * may be called from any thread the library computes on, and must not
 * change what it gives between calls of one place. */
typedef short (*velkar_state_fn)(const void *context, double tdb, double pos[3], double vel[3]);
typedef struct velkar_source {
    velkar_state_fn state;
    const void *context;
} velkar_source;

/* Statuses of the small-body places (besides those of the planet places). */
enum {
    /* velkar_orbit_place, velkar_orbit_places: the elements are refused
     * by velkar_orbit_state (status 1); nothing is computed. */
    VELKAR_STATUS_BAD_ORBIT = 6,
    /* The state function of an orbit's source (velkar_orbit_source)
     * returns this where the two-body solve does not converge; a place
     * then fails with VELKAR_STATUS_INNER + it (13). */
    VELKAR_ORBIT_UNSOLVED = 3
};

/* Heliocentric position pos (AU) and velocity vel (AU/day) of the body on
 * orbit, in the ephemeris frame (the ICRF equator: the ecliptic of the
 * elements turned by 84381.448 arcseconds about the equinox), at TDB date
 * tdb.  Two-body motion about the Sun with the Gaussian gravitational
 * constant k = 0.01720209895 AU^(3/2)/day (GM = k^2, the Sun's mass as the
 * element catalogs assume), solved in universal variables: one formula
 * for every conic, with no loss near e = 1 nor at long times from
 * perihelion (an ellipse is first brought to within half a period of
 * perihelion).  Status 0; 1 for elements that describe no orbit (q not a
 * positive finite number, e negative or not finite, an angle or tp not
 * finite); 2 when tdb is not finite, the solve does not converge or the
 * state is not finite.  pos and vel are untouched on failure.
 * Thread-safe; allocates nothing. */
VELKAR_API short velkar_orbit_state(const velkar_orbit *orbit, double tdb, double pos[3],
                                    double vel[3]);

/* The orbit of semi-major axis a (AU; e < 1: a > 0; e > 1: |a|, either
 * sign), eccentricity e, inclination i, node, argument of perihelion peri
 * (degrees, ecliptic and equinox J2000.0) and mean anomaly mean_anomaly
 * (degrees) at TDB date epoch: fills *orbit with q = |a| |1 - e| and the
 * time of perihelion tp = epoch - M / n, n = k / |a|^(3/2) the mean
 * motion (k as for velkar_orbit_state); an ellipse's M is first taken
 * into [-180, 180) degrees, so tp is the perihelion nearest the epoch.
 * Status 0; 1 for e = 1 (no mean anomaly: give q and tp directly), a
 * value that is not finite, e < 0, a = 0 or a < 0 with e < 1, with *orbit
 * untouched. */
VELKAR_API short velkar_orbit_from_mean_anomaly(double a, double e, double i, double node,
                                                double peri, double mean_anomaly, double epoch,
                                                velkar_orbit *orbit);

/* A source for the body on *orbit: its barycentric state is
 * velkar_orbit_state's heliocentric one plus the Sun's barycentric state
 * from the registered ephemeris (solarsystem, body 10).  The state
 * function returns 0; 1, 2 the ephemeris's status for the Sun;
 * VELKAR_ORBIT_UNSOLVED where velkar_orbit_state returns 2;
 * VELKAR_STATUS_BAD_ORBIT where it refuses the elements.  *orbit must
 * outlive the source's use. */
VELKAR_API void velkar_orbit_source(const velkar_orbit *orbit, velkar_source *source);

/* The place of the body whose barycentric state body_source gives, at TT
 * date tjd: place VELKAR_APPARENT, VELKAR_VIRTUAL, VELKAR_ASTROMETRIC,
 * VELKAR_TOPOCENTRIC or VELKAR_LOCAL, as app_planet, virtual_planet,
 * astro_planet, topo_planet and local_planet place a planet under the
 * model in force (the same light path: the light time iterated on the
 * retarded date, then deflection, aberration and the rotation of date;
 * under VELKAR_MODEL_IAU2006 deflection by the Sun, Jupiter, Saturn and,
 * from a site, the Earth, none of them left out, the body at its finite
 * distance).  delta_t (TT - UT1, seconds) and location are read for the
 * last two places only.  ra (hours), dec (degrees), dis (the geometric
 * distance at tjd, AU).  Status 0; the statuses of the planet places
 * with the same outputs on failure: 11, 12 when the Earth state or a
 * deflector fails, VELKAR_STATUS_NO_LIGHT_TIME (3), VELKAR_STATUS_INNER
 * + the source's nonzero status; VELKAR_BATCH_BAD_ARGUMENT for another
 * place, VELKAR_BATCH_NULL_POINTER for a null body_source, state
 * function, earth, output or (last two places) location, with nothing
 * written. */
VELKAR_API short velkar_source_place(int place, double tjd, const velkar_source *body_source,
                                     const body *earth, double delta_t, const site_info *location,
                                     double *ra, double *dec, double *dis);

/* velkar_source_place at the TT date tt1 + tt2 (days, any split): the
 * date in two parts as velkar_planet_place_2part takes it (under
 * VELKAR_MODEL_IAU2006 the part the nearest double drops reaches the
 * Earth rotation angle and moves the Earth, the site and the body by their
 * velocities; under VELKAR_MODEL_IAU1980 the one-double place at the
 * rounded sum).  At (tjd, 0.0) velkar_source_place to the bit.  Arguments,
 * outputs and statuses as for velkar_source_place. */
VELKAR_API short velkar_source_place_2part(int place, double tt1, double tt2,
                                           const velkar_source *body_source, const body *earth,
                                           double delta_t, const site_info *location, double *ra,
                                           double *dec, double *dis);

/* velkar_source_place for the body on *orbit (the source of
 * velkar_orbit_source), except that elements velkar_orbit_state refuses
 * give VELKAR_STATUS_BAD_ORBIT with ra = dec = dis = 0; the two-body
 * solve failing at a date of the light path gives 13 (VELKAR_STATUS_INNER
 * + VELKAR_ORBIT_UNSOLVED). */
VELKAR_API short velkar_orbit_place(int place, double tjd, const velkar_orbit *orbit,
                                    const body *earth, double delta_t, const site_info *location,
                                    double *ra, double *dec, double *dis);

/* velkar_orbit_place at the TT date tt1 + tt2 (two parts, as for
 * velkar_source_place_2part); at (tjd, 0.0) velkar_orbit_place to the
 * bit.  Arguments, outputs and statuses as for velkar_orbit_place. */
VELKAR_API short velkar_orbit_place_2part(int place, double tt1, double tt2,
                                          const velkar_orbit *orbit, const body *earth,
                                          double delta_t, const site_info *location, double *ra,
                                          double *dec, double *dis);

/* Places of n bodies at one TT date tjd: row k is what velkar_orbit_place
 * gives for orbits[k] when called from this thread, to the bit: ra[k]
 * (hours), dec[k] (degrees), dis[k] (AU) and status[k] (status may be
 * null), outputs on failure included.  The date's work (the Earth state,
 * the observer, the deflecting bodies, the rotation of date) is done once
 * by the calling thread; each row is the two-body solve inside its own
 * light-time iteration, reading the Sun's positions from the registered
 * image as the one-body place does.  threads, the settings, the return
 * value (0, or the status of the first row that failed) and the refusals
 * (VELKAR_BATCH_BAD_ARGUMENT, VELKAR_BATCH_NULL_POINTER for a null earth,
 * location of the last two places or, when n > 0, a null orbits, ra, dec
 * or dis) as for velkar_star_places. */
VELKAR_API short velkar_orbit_places(int place, double tjd, const body *earth, double delta_t,
                                     const site_info *location, size_t n,
                                     const velkar_orbit *orbits, double *ra, double *dec,
                                     double *dis, short *status, int threads);

/* velkar_orbit_places at the TT date tt1 + tt2 (two parts, as for
 * velkar_source_place_2part): row k is what velkar_orbit_place_2part
 * gives for orbits[k] at tt1, tt2 when called from this thread, to the
 * bit; at (tjd, 0.0) velkar_orbit_places to the bit.  Arguments, outputs,
 * return value and refusals as for velkar_orbit_places. */
VELKAR_API short velkar_orbit_places_2part(int place, double tt1, double tt2, const body *earth,
                                           double delta_t, const site_info *location, size_t n,
                                           const velkar_orbit *orbits, double *ra, double *dec,
                                           double *dis, short *status, int threads);

#ifdef __cplusplus
}
#endif

#endif /* VELKAR_H */

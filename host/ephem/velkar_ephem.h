/*
 * velkar_ephem.h -- reading JPL planetary ephemeris files and building the
 * in-memory ephemeris image that libvelkar evaluates.
 *
 * libvelkar never reads a file: the host builds a JPLEphemType image (a
 * window of at most JPL_MAX_RECORDS coefficient records of
 * JPL_RECORD_DOUBLES doubles) and registers it with setJPLPtr.  This
 * companion library does that from the files users hold:
 *
 *  - JPL DE binary files (JPL's Linux files such as DE405, DE421, DE430,
 *    DE440, DE441), in either byte order, with any number of constants and
 *    the pointer triples of groups 14 and 15 of newer files;
 *  - JPL's ASCII form: a header file (header.NNN, groups 1010 to 1070) and
 *    data files of numbered blocks with Fortran D exponents, found in the
 *    header's folder (opening either the header or a data file works);
 *  - SPK files (NAIF DAF, .bsp) with Chebyshev segments of type 2 (or 3,
 *    whose position part is used) holding the planetary barycentres, the
 *    Sun and the Earth-Moon barycentre relative to the solar-system
 *    barycentre, and the Moon and the Earth relative to the Earth-Moon
 *    barycentre, as JPL's planetary SPK files do.
 *
 * Opening a file refuses anything that is not a regular file (a FIFO, a
 * socket, a device, a folder) before reading from it, for the ASCII form's
 * header and data files too; every read is a positioned read whose short
 * count is an error, so a file that shrinks while in use is refused, never
 * a crash.  The header's copies of the AU and EMRAT must equal the
 * constants AU and EMRAT of the file's table, and a binary file must hold
 * exactly the records its span announces.
 *
 * The ASCII form's data files are read whole when their records are
 * wanted (the one last read is kept until the file is closed or another is
 * read).
 *
 * Opening a file reads its header (and for a binary file the dates of its
 * first and last record) only; building an image reads only the records of
 * its window, with 64-bit file offsets.  Every count, pointer and date is
 * checked: a file that is missing, truncated, wrongly sized or
 * inconsistent is refused with a nonzero code and a message of the form
 * "FILE: problem".  Nothing here is thread-safe for one velkar_ephem
 * object; separate objects are independent.
 *
 * Messages: every function that takes msg/msg_size writes a NUL-terminated
 * message into msg (truncated to msg_size bytes) on failure; msg may be
 * NULL.  On success msg is set to the empty string (or, for
 * velkar_ephem_build_image, to a note when rows were left out).
 */
#ifndef VELKAR_EPHEM_H
#define VELKAR_EPHEM_H

#include <stddef.h>
#include <stdint.h>

#include "velkar.h"

#if defined(__GNUC__)
#define VELKAR_EPHEM_API __attribute__((visibility("default")))
#else
#define VELKAR_EPHEM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opened ephemeris file (opaque). */
typedef struct velkar_ephem velkar_ephem;

/* Result codes. */
enum {
    VELKAR_EPHEM_OK = 0,
    VELKAR_EPHEM_E_ARGUMENT = 1,    /* null pointer or invalid argument */
    VELKAR_EPHEM_E_IO = 2,          /* the file cannot be opened or read */
    VELKAR_EPHEM_E_FORMAT = 3,      /* not a known format, or inconsistent */
    VELKAR_EPHEM_E_TRUNCATED = 4,   /* shorter than its header says */
    VELKAR_EPHEM_E_RANGE = 5,       /* date outside the file's span */
    VELKAR_EPHEM_E_UNSUPPORTED = 6, /* well formed but not usable (e.g. an
                                       SPK segment type other than 2 or 3, or
                                       body rows that exceed a record) */
    VELKAR_EPHEM_E_MEMORY = 7,      /* an allocation failed */
    VELKAR_EPHEM_E_CANCELLED = 8    /* a progress callback asked to stop */
};

/* File formats (velkar_ephem_info.format). */
enum { VELKAR_EPHEM_DE_BINARY = 1, VELKAR_EPHEM_DE_ASCII = 2, VELKAR_EPHEM_SPK = 3 };

/* Groups of a DE record, in JPL's order (index into velkar_ephem_info
 * .layout): 0 Mercury ... 8 Pluto, 9 Moon (geocentric), 10 Sun,
 * 11 nutations, 12 librations, 13 lunar mantle angular velocity,
 * 14 TT-TDB.  Groups 0 to 12 are the layout rows of an image. */
#define VELKAR_EPHEM_GROUPS 15

typedef struct velkar_ephem_info {
    int format;              /* VELKAR_EPHEM_DE_BINARY, _DE_ASCII, _SPK */
    int big_endian;          /* binary and SPK: 1 when big-endian */
    int de_number;           /* DE number (0 when unknown, e.g. an SPK) */
    double start_jd;         /* first TDB Julian date covered */
    double end_jd;           /* last TDB Julian date covered */
    double record_days;      /* days per record */
    int64_t num_records;     /* data records */
    int num_coeffs;          /* doubles per record (NCOEFF), dates included */
    int num_constants;       /* NCON (0 for an SPK) */
    double km_per_au;        /* AU in km */
    double earth_moon_ratio; /* EMRAT */
    int au_assumed;          /* 1 when the file does not state the AU (SPK):
                                km_per_au is then 149597870.7 */
    /* (first position counted from 1, coefficients per component,
     * sub-intervals per record) of each group; (0, 0, 0) when absent.  For
     * an SPK the positions are those of the record the loader assembles. */
    int32_t layout[VELKAR_EPHEM_GROUPS][3];
    /* 1 when an image holds the group: groups 0 to 10 always; 11 and 12
     * when present and when they fit the record (nutations are left out
     * first, then librations); 13 and 14 never (the image has no row). */
    int in_image[VELKAR_EPHEM_GROUPS];
    char title[256]; /* title lines, joined by newlines */
} velkar_ephem_info;

/* The bundled default ephemeris (DE405, 1960-2060, JPL binary form), found
 * without configuration: the environment variable VELKAR_EPHEMERIS when
 * set and not empty, otherwise de405.bin in the data folder installed
 * beside this library (<prefix>/share/velkar for <prefix>/lib, found from
 * where the library is loaded, so an installed tree can be moved),
 * otherwise, for a library still in its build tree, data/de405.bin of the
 * source tree it was built from, otherwise the configured install path.  When the variable is set
 * the string is the environment's own (valid until the variable changes); otherwise it is static,
 * found once on the first call, and the same at every call.  Safe to call from several threads at
 * once. */
VELKAR_EPHEM_API const char *velkar_ephem_default_path(void);

/* Opens a JPL DE binary, JPL ASCII (header.NNN or one of its data files)
 * or SPK (.bsp) file, recognised by content; reads its header only.  0 on
 * success with *out set; a code above with *out NULL otherwise. */
VELKAR_EPHEM_API int velkar_ephem_open(const char *path, velkar_ephem **out, char *msg,
                                       size_t msg_size);

/* Closes the file and frees eph (NULL is ignored). */
VELKAR_EPHEM_API void velkar_ephem_close(velkar_ephem *eph);

/* Describes the opened file.  0 on success. */
VELKAR_EPHEM_API int velkar_ephem_get_info(const velkar_ephem *eph, velkar_ephem_info *info);

/* Writes into buf (size bytes, cut to fit and NUL-terminated) the message
 * for a date the file does not cover, naming the span it covers:
 * "date outside the ephemeris: it covers 1959-12-10 to 2060-01-30 (TDB JD
 * 2436912.5 to 2473488.5)", the dates those of the first and last TDB
 * Julian dates in the Gregorian calendar, the Julian dates to 0.1 day.
 * 0 on success; VELKAR_EPHEM_E_ARGUMENT when eph is NULL, buf then holding
 * the empty string.  Nothing is written when buf is NULL or size is 0. */
VELKAR_EPHEM_API int velkar_ephem_span_text(const velkar_ephem *eph, char *buf, size_t size);

/* Value of the header constant named name (blanks ignored); 0 on success,
 * VELKAR_EPHEM_E_ARGUMENT when the file has no such constant. */
VELKAR_EPHEM_API int velkar_ephem_constant(const velkar_ephem *eph, const char *name,
                                           double *value);

/* Reads data record index (0 to num_records - 1) in the file's own layout
 * (num_coeffs doubles, native byte order: its start and end dates, then
 * the coefficients) into out, which holds out_size doubles.  0 on success. */
VELKAR_EPHEM_API int velkar_ephem_read_record(velkar_ephem *eph, int64_t index, double *out,
                                              size_t out_size, char *msg, size_t msg_size);

/* Fills a JPLEphemType image (caller-owned, sizeof(JPLEphemType) bytes)
 * with a window of at most JPL_MAX_RECORDS records that contains TDB date
 * jd, roughly centred on it and kept inside the file's span.  Rows are
 * repacked into the JPL_RECORD_DOUBLES doubles of a record (dates first,
 * then groups 0 to 10, then the nutations and librations that fit); rows
 * left out have numCoeffs 0 and are named in msg, with the result still 0.
 * Does not register the image.  0 on success; on failure the image is
 * left in an unspecified state and must not be registered. */
VELKAR_EPHEM_API int velkar_ephem_build_image(velkar_ephem *eph, double jd, JPLEphemType *image,
                                              char *msg, size_t msg_size);

/* Makes sure the registered image covers jd: when image is the image this
 * eph last built and its window holds jd, it is (re)registered as it is;
 * otherwise the window that holds jd is built into image and registered
 * with setJPLPtr.  0 on success; on failure nothing is registered
 * (setJPLPtr(NULL)) when image was the registered image. */
VELKAR_EPHEM_API int velkar_ephem_use_date(velkar_ephem *eph, double jd, JPLEphemType *image,
                                           char *msg, size_t msg_size);

/* Writes the whole ephemeris (or the records from start_jd to end_jd,
 * widened to whole records; pass 0, 0 for all) as a JPL DE binary file in
 * the host's byte order.  Converts the ASCII form (or an SPK, whose
 * assembled records are written with DE number 0) to the binary form.
 * The file is written to a new temporary file in out_path's folder,
 * flushed to disk, read back and compared record by record with the
 * source, and only then renamed to out_path (whose folder is flushed too).
 * Refused (VELKAR_EPHEM_E_ARGUMENT) before anything is written: an
 * out_path that exists and is not a regular file, or that is the same file
 * (same device and inode: a hard link included) as the opened file or any
 * of its ASCII data files.  A symbolic link as out_path is followed: the
 * file it names is replaced.  On any failure only the temporary file is
 * removed; an existing out_path is left as it was.  0 on success. */
VELKAR_EPHEM_API int velkar_ephem_write_binary(velkar_ephem *eph, const char *out_path,
                                               double start_jd, double end_jd, char *msg,
                                               size_t msg_size);

/* ---- Checking a whole file --------------------------------------------
 *
 * velkar_ephem_check reads every record of an opened file once, in chunks
 * of at most 4 MiB (memory stays bounded whatever the file's size), and
 * checks:
 *  - the record dates form one unbroken grid: record k covers start +
 *    k * days_per_record to the next grid date (to 1e-6 day);
 *  - every double of the record is finite (coefficients and padding);
 *  - for every group present (the bodies, nutations, librations, lunar
 *    mantle angular velocity and TT-TDB), every component's value and rate
 *    at the end of each sub-interval equal those at the start of the next,
 *    inside a record and across each record boundary.  The Chebyshev
 *    series are evaluated exactly at the ends (sum of the coefficients, and
 *    of k^2 times them, with alternating signs at the start).  Each
 *    component is compared with its own tolerance, which comes from the
 *    file's own precision: a value may differ by VELKAR_EPHEM_CHECK_ULPS
 *    units of double rounding (2^-52) of the magnitude of the two series,
 *    that is VELKAR_EPHEM_CHECK_ULPS * 2^-52 times the sum of the absolute
 *    values of the coefficients of the two sub-intervals that meet; a rate
 *    by VELKAR_EPHEM_CHECK_RATE_ULPS * 2^-52 times that sum weighted by
 *    k^2.  JPL's fits join in value to a few of those units; in rate the
 *    high-order coefficients weigh k^2 times more, and DE200's Sun and
 *    Uranus join only to about 300 of them (about 1e-14 of the speed),
 *    hence the wider rate tolerance.  A changed coefficient of a body moves the
 *    position at the sub-interval's ends by its full change, so a damaged
 *    coefficient shows at a join once it moves the body by more than that
 *    tolerance (below a millimetre for the planets, far below for the Moon);
 *  - physical bounds: EMRAT in [81.0, 81.6] (the measured Earth/Moon mass
 *    ratio is 81.3006); at every record start the Moon's geocentric
 *    distance in [340000, 420000] km and the semi-major axis of its orbit
 *    (vis viva with GMB) in [360000, 410000] km; the Earth-Moon
 *    barycentre's heliocentric distance in [0.95, 1.05] AU and its orbit's
 *    semi-major axis (vis viva with GMS + GMB) in [0.99, 1.01] AU.  GMS and
 *    GMB come from the file's constants when present (else 0.01720209895^2
 *    AU^3/day^2 and that over 328900.56).
 * Faults do not stop the check: all are counted and the worst
 * VELKAR_EPHEM_CHECK_WORST are kept (dates and non-finite values first,
 * then by size over tolerance). */

#define VELKAR_EPHEM_CHECK_ULPS 64.0
#define VELKAR_EPHEM_CHECK_RATE_ULPS 1024.0
#define VELKAR_EPHEM_CHECK_WORST 10

/* Kinds of fault. */
enum {
    VELKAR_EPHEM_FAULT_DATES = 1,      /* record dates off the grid */
    VELKAR_EPHEM_FAULT_NOT_FINITE = 2, /* a NaN or infinite double */
    VELKAR_EPHEM_FAULT_POSITION = 3,   /* values do not join */
    VELKAR_EPHEM_FAULT_RATE = 4,       /* rates do not join */
    VELKAR_EPHEM_FAULT_PHYSICAL = 5    /* a physical bound is not met */
};

/* Which physical bound (velkar_ephem_fault.sub_interval of a
 * VELKAR_EPHEM_FAULT_PHYSICAL fault). */
enum {
    VELKAR_EPHEM_BOUND_EMRAT = 0,
    VELKAR_EPHEM_BOUND_MOON_DISTANCE = 1,
    VELKAR_EPHEM_BOUND_MOON_AXIS = 2,
    VELKAR_EPHEM_BOUND_EMB_DISTANCE = 3,
    VELKAR_EPHEM_BOUND_EMB_AXIS = 4
};

typedef struct velkar_ephem_fault {
    int kind;         /* VELKAR_EPHEM_FAULT_* */
    int group;        /* group index 0..14; -1 for dates and EMRAT */
    int64_t record;   /* record index from 0 (for a join: the later one) */
    int sub_interval; /* joins: sub-interval (from 0) of `record` that
                         begins at the join, 0 = the record boundary;
                         not finite: index from 0 of the double in the
                         record; physical: VELKAR_EPHEM_BOUND_*; dates -1 */
    double size;      /* joins: the absolute difference of the component
                         farthest beyond its tolerance, in the group's unit
                         (see velkar_ephem_group_unit), rates per day;
                         dates: days off the grid; physical: the value
                         found (km, AU, or the ratio) */
    double tolerance; /* joins: that component's tolerance (same unit);
                         physical: the bound crossed; dates 1e-6 day; not
                         finite 0 */
} velkar_ephem_fault;

typedef struct velkar_ephem_check_result {
    int sound;                 /* 1 when no fault was found */
    int64_t records;           /* records read */
    int64_t joins;             /* joins compared (one per group each) */
    int64_t faults;            /* faults found, all kinds */
    int64_t faults_by_kind[6]; /* indexed by VELKAR_EPHEM_FAULT_* */
    double ulps;               /* VELKAR_EPHEM_CHECK_ULPS */
    /* Per group: largest join difference of values and of rates (per
     * day), and the largest ratio of a join difference (value or rate) to
     * its tolerance (below 1 when the group joins). */
    double max_jump[VELKAR_EPHEM_GROUPS];
    double max_rate_jump[VELKAR_EPHEM_GROUPS];
    double max_ratio[VELKAR_EPHEM_GROUPS];
    /* Per group: the largest value tolerance of any of its joins. */
    double max_tolerance[VELKAR_EPHEM_GROUPS];
    double moon_distance[2]; /* smallest and largest, km */
    double emb_distance[2];  /* smallest and largest, AU */
    int num_worst;           /* entries of worst */
    velkar_ephem_fault worst[VELKAR_EPHEM_CHECK_WORST];
} velkar_ephem_check_result;

/* Progress: called after each chunk with the records read so far and the
 * total; a nonzero return stops the check (VELKAR_EPHEM_E_CANCELLED). */
typedef int (*velkar_ephem_progress_fn)(int64_t done, int64_t total, void *user);

/* Called for every fault as it is found (the worst list keeps only the
 * worst few). */
typedef void (*velkar_ephem_fault_fn)(const velkar_ephem_fault *fault, void *user);

/* Checks every record of eph as described above; progress and on_fault
 * may be NULL, user is passed to both.
 * 0 when the whole file was checked: result->sound tells the verdict, and
 * msg (when unsound) summarises the worst fault.  A nonzero code when the
 * file could not be read to its end (I/O error, truncated, cancelled); the
 * result then holds what was found so far. */
VELKAR_EPHEM_API int velkar_ephem_check(velkar_ephem *eph, velkar_ephem_check_result *result,
                                        velkar_ephem_progress_fn progress,
                                        velkar_ephem_fault_fn on_fault, void *user, char *msg,
                                        size_t msg_size);

/* Name of group index 0..14 ("Mercury" ... "TT-TDB"); "" otherwise. */
VELKAR_EPHEM_API const char *velkar_ephem_group_name(int group);

/* Unit of a group's values: "km" (0..10), "rad" (11, 12), "rad/day" (13),
 * "s" (14); "" otherwise.  Rates are in that unit per day. */
VELKAR_EPHEM_API const char *velkar_ephem_group_unit(int group);

/* Describes a fault in one line ("record 123 (JD a to b): Moon: values
 * jump by 1.2e-03 km at the record's start (tolerance 3.4e-11 km)") into
 * buf.  Returns buf. */
VELKAR_EPHEM_API char *velkar_ephem_describe_fault(const velkar_ephem *eph,
                                                   const velkar_ephem_fault *f, char *buf,
                                                   size_t size);

/* ---- Small bodies: SPK files of comets and asteroids ------------------
 *
 * A small-body SPK file (NAIF DAF, .bsp) holds the states of comets and
 * asteroids, each relative to a centre (usually the Sun, 10, or the
 * solar-system barycentre, 0), in segments of type 21 (extended modified
 * difference arrays, as written by JPL's small-body service), 1 (the same
 * with fixed sizes), 13 (Hermite interpolation of states at unequal time
 * steps), or the Chebyshev types 2 and 3.  velkar_ephem_open_bodies reads
 * every segment of such a file into memory at once and closes the file;
 * the object is then read-only, so any number of threads may evaluate it
 * at once (velkar_ephem_body_* and the state function of a filled
 * velkar_source).
 *
 * The checks at opening: a regular file of at most 1 GiB; every segment's
 * words inside the file and its span forward in time; the type one of
 * those above and the frame J2000 (other frames are refused by name);
 * type 13: at least two states, a window size from 2 to 32 and no larger
 * than the count, epochs finite and strictly increasing, the segment's
 * length that of its count; types 1 and 21: MAXDIM from 1 to 25 (type 1:
 * 15), each record's final epoch strictly increasing, its step sizes,
 * reference state and differences finite, its integration orders whole
 * and within MAXDIM; types 2 and 3 as the planetary reader checks them.
 * A segment's span is narrowed to what its data cover.  Where segments of
 * one target overlap, the one later in the file is used. */

/* An opened small-body SPK file (opaque). */
typedef struct velkar_ephem_bodies velkar_ephem_bodies;

/* One segment of an opened small-body file. */
typedef struct velkar_ephem_segment {
    int target;      /* NAIF id of the body (2000001 Ceres, 1000012 ...) */
    int centre;      /* NAIF id of the centre (10 Sun, 0 barycentre) */
    int frame;       /* 1 (J2000) */
    int type;        /* 1, 2, 3, 13 or 21 */
    double start_jd; /* TDB Julian dates covered */
    double end_jd;
    char name[41]; /* the segment's name, blanks trimmed */
} velkar_ephem_segment;

/* A target's reference for its velkar_source: filled by
 * velkar_ephem_body_source, owned by the caller, and to be kept (with the
 * file) for as long as the source is used. */
typedef struct velkar_ephem_body {
    const velkar_ephem_bodies *file;
    int target;
} velkar_ephem_body;

/* Opens the SPK file path and reads all its segments.  0 with *out set;
 * a code above (VELKAR_EPHEM_E_IO, _FORMAT, _TRUNCATED, _UNSUPPORTED,
 * _MEMORY) with *out NULL and msg naming what is wrong otherwise. */
VELKAR_EPHEM_API int velkar_ephem_open_bodies(const char *path, velkar_ephem_bodies **out,
                                              char *msg, size_t msg_size);

/* Frees an opened file (NULL is ignored). */
VELKAR_EPHEM_API void velkar_ephem_close_bodies(velkar_ephem_bodies *file);

/* The file's title (its DAF internal name); "" for NULL. */
VELKAR_EPHEM_API const char *velkar_ephem_bodies_title(const velkar_ephem_bodies *file);

/* Number of segments of the file (0 for NULL). */
VELKAR_EPHEM_API size_t velkar_ephem_bodies_count(const velkar_ephem_bodies *file);

/* Segment index (0 to count - 1, in file order) into *out.  0, or
 * VELKAR_EPHEM_E_ARGUMENT (index out of range, null pointer). */
VELKAR_EPHEM_API int velkar_ephem_bodies_segment(const velkar_ephem_bodies *file, size_t index,
                                                 velkar_ephem_segment *out);

/* The distinct targets of the file in order of first appearance: up to
 * max of them into targets (which may be NULL when max is 0).  Returns
 * how many there are. */
VELKAR_EPHEM_API size_t velkar_ephem_bodies_targets(const velkar_ephem_bodies *file, int *targets,
                                                    size_t max);

/* The target named by text: a NAIF id ("2000001"), or a name carried by
 * segment names, matched without regard to case against the whole name or
 * one of its words ("Ceres" finds "2000001 Ceres (A801 AA)").  0 with
 * *target set; VELKAR_EPHEM_E_ARGUMENT with msg saying why (no such body,
 * or a name that several targets carry, naming them). */
VELKAR_EPHEM_API int velkar_ephem_bodies_find(const velkar_ephem_bodies *file, const char *text,
                                              int *target, char *msg, size_t msg_size);

/* State of target relative to the centre of the segment that covers TDB
 * Julian date tdb: pos in km, vel in km/s, in the J2000 frame, *centre the
 * centre's NAIF id (centre may be NULL).  0 on success;
 * VELKAR_EPHEM_E_ARGUMENT (target not in the file), VELKAR_EPHEM_E_RANGE
 * (no segment covers tdb, msg naming the target's span); on failure the
 * outputs are untouched. */
VELKAR_EPHEM_API int velkar_ephem_body_state(const velkar_ephem_bodies *file, int target,
                                             double tdb, int *centre, double pos[3], double vel[3],
                                             char *msg, size_t msg_size);

/* State of target relative to the solar-system barycentre at TDB date tdb:
 * pos in AU, vel in AU/day, in the ephemeris frame.  The chain of centres
 * is followed through the file's own segments (at most 8 links) down to
 * the barycentre (0); a chain ending at a centre the file holds no
 * segment for takes that centre's barycentric state from the registered
 * planetary ephemeris (libvelkar's solarsystem), which must cover tdb:
 * the Sun (10), the planets' barycentres (1, 2, 4 to 9), the Earth (399)
 * or the Moon (301).  The file's km become AU at 149597870.7 km.  0 on success;
 * VELKAR_EPHEM_E_ARGUMENT, _RANGE as velkar_ephem_body_state (a date the
 * planetary ephemeris does not cover is _RANGE too), _UNSUPPORTED (a
 * centre that is neither in the file nor one of those bodies, or a chain
 * too long); on failure the outputs are untouched. */
VELKAR_EPHEM_API int velkar_ephem_body_barycentric(const velkar_ephem_bodies *file, int target,
                                                   double tdb, double pos[3], double vel[3],
                                                   char *msg, size_t msg_size);

/* Fills src with a state function giving target's barycentric state as
 * velkar_ephem_body_barycentric does (its status, nonzero on failure, is
 * that function's code), its context ref, which this fills too.  Use src
 * with libvelkar's velkar_source_place.  0, or VELKAR_EPHEM_E_ARGUMENT
 * (null pointer, target not in the file; src and ref untouched). */
VELKAR_EPHEM_API int velkar_ephem_body_source(const velkar_ephem_bodies *file, int target,
                                              velkar_ephem_body *ref, velkar_source *src);

#ifdef __cplusplus
}
#endif

#endif

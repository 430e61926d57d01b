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

#include "velkar.h"
#include <stddef.h>
#include <stdint.h>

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
    VELKAR_EPHEM_E_ARGUMENT = 1,   /* null pointer or invalid argument */
    VELKAR_EPHEM_E_IO = 2,         /* the file cannot be opened or read */
    VELKAR_EPHEM_E_FORMAT = 3,     /* not a known format, or inconsistent */
    VELKAR_EPHEM_E_TRUNCATED = 4,  /* shorter than its header says */
    VELKAR_EPHEM_E_RANGE = 5,      /* date outside the file's span */
    VELKAR_EPHEM_E_UNSUPPORTED = 6,/* well formed but not usable (e.g. an
                                      SPK segment type other than 2 or 3, or
                                      body rows that exceed a record) */
    VELKAR_EPHEM_E_MEMORY = 7      /* an allocation failed */
};

/* File formats (velkar_ephem_info.format). */
enum {
    VELKAR_EPHEM_DE_BINARY = 1,
    VELKAR_EPHEM_DE_ASCII = 2,
    VELKAR_EPHEM_SPK = 3
};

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
    char title[256];         /* title lines, joined by newlines */
} velkar_ephem_info;

/* The bundled default ephemeris (DE405, 1960-2060, JPL binary form), found
 * without configuration: the environment variable VELKAR_EPHEMERIS when
 * set and not empty, otherwise de405.bin in the data folder installed
 * beside this library (<prefix>/share/velkar for <prefix>/lib, found from
 * where the library is loaded, so an installed tree can be moved),
 * otherwise data/de405.bin of the source tree the library was built from,
 * otherwise the configured install path.  The string is static. */
VELKAR_EPHEM_API const char *velkar_ephem_default_path(void);

/* Opens a JPL DE binary, JPL ASCII (header.NNN or one of its data files)
 * or SPK (.bsp) file, recognised by content; reads its header only.  0 on
 * success with *out set; a code above with *out NULL otherwise. */
VELKAR_EPHEM_API int velkar_ephem_open(const char *path, velkar_ephem **out,
                                       char *msg, size_t msg_size);

/* Closes the file and frees eph (NULL is ignored). */
VELKAR_EPHEM_API void velkar_ephem_close(velkar_ephem *eph);

/* Describes the opened file.  0 on success. */
VELKAR_EPHEM_API int velkar_ephem_get_info(const velkar_ephem *eph,
                                           velkar_ephem_info *info);

/* Value of the header constant named name (blanks ignored); 0 on success,
 * VELKAR_EPHEM_E_ARGUMENT when the file has no such constant. */
VELKAR_EPHEM_API int velkar_ephem_constant(const velkar_ephem *eph,
                                           const char *name, double *value);

/* Reads data record index (0 to num_records - 1) in the file's own layout
 * (num_coeffs doubles, native byte order: its start and end dates, then
 * the coefficients) into out, which holds out_size doubles.  0 on success. */
VELKAR_EPHEM_API int velkar_ephem_read_record(velkar_ephem *eph,
                                              int64_t index, double *out,
                                              size_t out_size, char *msg,
                                              size_t msg_size);

/* Fills a JPLEphemType image (caller-owned, sizeof(JPLEphemType) bytes)
 * with a window of at most JPL_MAX_RECORDS records that contains TDB date
 * jd, roughly centred on it and kept inside the file's span.  Rows are
 * repacked into the JPL_RECORD_DOUBLES doubles of a record (dates first,
 * then groups 0 to 10, then the nutations and librations that fit); rows
 * left out have numCoeffs 0 and are named in msg, with the result still 0.
 * Does not register the image.  0 on success; on failure the image is
 * left in an unspecified state and must not be registered. */
VELKAR_EPHEM_API int velkar_ephem_build_image(velkar_ephem *eph, double jd,
                                              JPLEphemType *image,
                                              char *msg, size_t msg_size);

/* Makes sure the registered image covers jd: when image is the image this
 * eph last built and its window holds jd, it is (re)registered as it is;
 * otherwise the window that holds jd is built into image and registered
 * with setJPLPtr.  0 on success; on failure nothing is registered
 * (setJPLPtr(NULL)) when image was the registered image. */
VELKAR_EPHEM_API int velkar_ephem_use_date(velkar_ephem *eph, double jd,
                                           JPLEphemType *image,
                                           char *msg, size_t msg_size);

/* Writes the whole ephemeris (or the records from start_jd to end_jd,
 * widened to whole records; pass 0, 0 for all) as a JPL DE binary file in
 * the host's byte order.  Converts the ASCII form (or an SPK, whose
 * assembled records are written with DE number 0) to the binary form.
 * 0 on success. */
VELKAR_EPHEM_API int velkar_ephem_write_binary(velkar_ephem *eph,
                                               const char *out_path,
                                               double start_jd, double end_jd,
                                               char *msg, size_t msg_size);

#ifdef __cplusplus
}
#endif

#endif

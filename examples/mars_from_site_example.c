/*
 * Where Mars stands in the sky of an observer: the whole route of a
 * program that uses the library with a real ephemeris.
 *
 *   1. open the bundled DE405 file with the loader (libvelkar_ephem), which
 *      finds it without configuration;
 *   2. have the loader build and register the image of records around the
 *      date (the library itself reads no file);
 *   3. ask the library for the apparent (geocentric) place of Mars, its
 *      topocentric place at the site, and its altitude and azimuth there.
 *
 * The library takes Terrestrial Time; a program that starts from UTC adds
 * the leap seconds and 32.184 s (TT - UTC = 69.184 s since 2017), and
 * gives the library TT - UT1 for the Earth's rotation.
 */
#include <stdio.h>
#include <stdlib.h>

#include "velkar.h"
#include "velkar_ephem.h"

/* 2026 December 21, 04:00 UTC, as a TT Julian date. */
#define TT_UTC_SECONDS 69.184
static const double TJD = 2461395.5 + (4.0 * 3600.0 + TT_UTC_SECONDS) / 86400.0;

/* TT - UT1 at that date, seconds (a prediction: 69.184 s less the
 * expected UT1 - UTC). */
static const double DELTA_T = 68.75;

/* The observer: the old Royal Observatory, Greenwich.  Geodetic latitude
 * and longitude in degrees (east positive), height in metres above the
 * ellipsoid, air temperature in degrees Celsius and pressure in millibars
 * (for the refraction). */
static const site_info GREENWICH = {51.4769, -0.0005, 46.0, 5.0, 1010.0};

static int report_places(void) {
    body mars, earth;
    if (set_body(0, 4, "Mars", &mars) != 0 || set_body(0, 3, "Earth", &earth) != 0) return 1;

    double ra, dec, dis;
    short s = app_planet(TJD, &mars, &earth, &ra, &dec, &dis);
    if (s != 0) {
        fprintf(stderr, "app_planet failed with status %d\n", s);
        return 1;
    }
    printf("apparent:    ra %.9f h   dec %+.8f deg   distance %.9f AU\n", ra, dec, dis);

    double tra, tdec, tdis;
    s = topo_planet(TJD, &mars, &earth, DELTA_T, &GREENWICH, &tra, &tdec, &tdis);
    if (s != 0) {
        fprintf(stderr, "topo_planet failed with status %d\n", s);
        return 1;
    }
    printf("topocentric: ra %.9f h   dec %+.8f deg   distance %.9f AU\n", tra, tdec, tdis);

    /* No polar motion (x = y = 0): below a second of arc here. */
    double zd, az, rra, rdec;
    equ2hor(TJD, DELTA_T, 0.0, 0.0, &GREENWICH, tra, tdec, VELKAR_REFRACTION_NONE, &zd, &az, &rra,
            &rdec);
    printf("horizon:     altitude %+.8f deg   azimuth %.8f deg\n", 90.0 - zd, az);
    /* What the eye sees: lifted by the refraction of the site's air. */
    equ2hor(TJD, DELTA_T, 0.0, 0.0, &GREENWICH, tra, tdec, VELKAR_REFRACTION_SITE, &zd, &az, &rra,
            &rdec);
    printf("observed:    altitude %+.8f deg   azimuth %.8f deg\n", 90.0 - zd, az);
    return 0;
}

int main(void) {
    const char *path = velkar_ephem_default_path();
    char msg[512];
    velkar_ephem *eph = NULL;
    if (velkar_ephem_open(path, &eph, msg, sizeof msg) != VELKAR_EPHEM_OK) {
        fprintf(stderr, "cannot open the ephemeris %s: %s\n", path, msg);
        return 1;
    }

    /* The image is about 3 MB: on the heap, not the stack.  The loader
     * fills it, so it needs no zeroing. */
    JPLEphemType *image = malloc(sizeof *image);
    if (image == NULL) {
        velkar_ephem_close(eph);
        return 1;
    }

    /* The IAU 2006 precession and IAU 2000A nutation (the default is the
     * classic IAU 1976/1980 pair). */
    velkar_set_model(VELKAR_MODEL_IAU2006);

    /* The loader's window is chosen by TDB date; TT is within 2 ms of it,
     * far inside a window of many days. */
    int status = 1;
    if (velkar_ephem_use_date(eph, TJD, image, msg, sizeof msg) != VELKAR_EPHEM_OK) {
        fprintf(stderr, "the ephemeris %s does not serve the date: %s\n", path, msg);
    } else {
        printf("Mars from Greenwich, 2026-12-21 04:00 UTC (TT JD %.6f), %s\n", TJD, path);
        status = report_places();
    }

    setJPLPtr(NULL); /* the image is about to go */
    free(image);
    velkar_ephem_close(eph);
    return status;
}

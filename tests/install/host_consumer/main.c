/* A C program built against the installed host libraries: it finds the
 * bundled ephemeris and Earth orientation data from the installed tree and
 * computes a place through the almanac. */
#include <stdio.h>
#include <string.h>
#include <velkar_almanac.h>
#include <velkar_ephem.h>

int main(void) {
    char msg[512];
    velkar_almanac *alm = NULL;
    velkar_ephem *eph = NULL;
    static JPLEphemType image;
    velkar_almanac_sources src;
    velkar_instant t;
    velkar_object sun;
    velkar_place p;
    if (velkar_almanac_open(NULL, NULL, &alm, msg, sizeof msg) != 0) {
        fprintf(stderr, "almanac: %s\n", msg);
        return 1;
    }
    if (velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg) != 0) {
        fprintf(stderr, "ephemeris: %s\n", msg);
        return 1;
    }
    velkar_almanac_get_sources(alm, &src);
    if (velkar_almanac_instant(alm, VELKAR_SCALE_UTC, 2459000.5, NULL, &t, msg, sizeof msg) != 0 ||
        velkar_almanac_object_by_name("Sun", &sun, msg, sizeof msg) != 0 ||
        velkar_almanac_place(&t, &sun, VELKAR_PLACE_APPARENT, NULL, VELKAR_REFRACTION_NONE, eph,
                             &image, &p, msg, sizeof msg) != 0) {
        fprintf(stderr, "place: %s\n", msg);
        return 1;
    }
    printf("ephemeris %s\nearth orientation %s\nSun RA %.6f h Dec %.6f deg\n",
           velkar_ephem_default_path(), src.eop_path, p.ra_hours, p.dec_degrees);
    velkar_ephem_close(eph);
    velkar_almanac_close(alm);
    return (p.ra_hours > 4.5 && p.ra_hours < 4.6 && src.eop_days > 20000) ? 0 : 1;
}

/*
 * A small C host: builds an ephemeris image in memory, registers it with
 * the library and asks for a body's position.
 *
 * The image covers four days in four records.  Every body row holds a
 * straight-line motion (two Chebyshev coefficients per component), so the
 * expected answer is known in closed form: at the middle of a record the
 * position is the constant coefficient and the velocity the linear one
 * times 2 / (record length).
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "velkar.h"

int main(void) {
    JPLEphemType *img = calloc(1, sizeof *img);
    if (img == NULL) return 1;
    img->startJD = 2451544.5;
    img->recordDays = 1.0;
    img->endJD = img->startJD + 4.0;
    img->kmPerAU = 149597870.7;
    img->earthMoonRatio = 81.3;

    /* Rows 0 to 10: two coefficients, three components, one sub-interval;
     * packed one after the other from position 3 (after the two dates). */
    int pos = 3;
    for (int row = 0; row < 11; ++row) {
        img->layout[row][0] = pos;
        img->layout[row][1] = 2;
        img->layout[row][2] = 1;
        pos += 2 * 3;
    }
    /* No nutations, no librations. */
    for (int rec = 0; rec < 4; ++rec) {
        double *r = img->records[rec];
        r[0] = img->startJD + rec;
        r[1] = r[0] + 1.0;
        for (int row = 0; row < 11; ++row) {
            double *a = r + img->layout[row][0] - 1;
            for (int c = 0; c < 3; ++c) {
                a[2 * c] = (row + 1) * 1.0e8 * (c + 1); /* km */
                a[2 * c + 1] = 1.0e6 * (c + 1);         /* km per half day */
            }
        }
    }

    if (setJPLPtr(img) != 0) return 2;

    /* Mars (body 4) relative to the Sun at the middle of record 1. */
    double p[3], v[3];
    short s = solarsystem(2451546.0, 4, 1, p, v);
    if (s != 0) {
        fprintf(stderr, "solarsystem failed with status %d\n", s);
        return 3;
    }
    /* Mars row 3 minus Sun row 10: (4 - 11) * 1e8 km * (c + 1). */
    int ok = 1;
    for (int c = 0; c < 3; ++c) {
        double want = -7.0e8 * (c + 1) / img->kmPerAU;
        if (fabs(p[c] - want) > 1e-12 * fabs(want)) ok = 0;
        if (fabs(v[c]) > 1e-15) ok = 0; /* both rows move alike */
    }
    printf("Mars relative to the Sun: %.9f %.9f %.9f AU\n", p[0], p[1], p[2]);
    setJPLPtr(NULL);
    free(img);
    return ok ? 0 : 4;
}

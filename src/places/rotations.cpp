// Rotation matrices of the places, kept for the last date.  They are the
// very matrices that precession and nutate build and apply, so a kept
// matrix gives their results to the last bit; only the sines, cosines and
// products of a repeated date are saved.
#include "places/rotations.h"

#include <cmath>

#include "velkar.h"

#include "earth_orientation/rotation_internal.h"
#include "earth_orientation/tilt_internal.h"

namespace {

// IAU 1976 precession from the mean equator and equinox of T0 to those of
// PREC_TDB.  A date that is not a number never matches, and rebuilds.
bool PREC_FILLED = false;
double PREC_TDB = 0.0;
velkar_orient::Rotation PREC;

// Nutation, mean to true, for the obliquities and nutation in longitude
// NUT_KEY (mean obliquity, true obliquity in degrees; nutation in
// longitude in arcseconds) as earthtilt gives them.
bool NUT_FILLED = false;
double NUT_KEY[3] = {0.0, 0.0, 0.0};
velkar_orient::Rotation NUT;

}  // namespace

namespace velkar_places {

const velkar_orient::Rotation &precession_from_t0(double tdb) {
    if (!PREC_FILLED || !(tdb == PREC_TDB)) {
        PREC = velkar_orient::precession_rotation(T0, tdb);
        PREC_TDB = tdb;
        PREC_FILLED = true;
    }
    return PREC;
}

const velkar_orient::Rotation &nutation_to_true(double tdb) {
    double mean_obliq, true_obliq, nut_lon;
    velkar_orient::tilt_for_rotation(tdb, &mean_obliq, &true_obliq, &nut_lon);
    if (!NUT_FILLED || !(mean_obliq == NUT_KEY[0] && true_obliq == NUT_KEY[1] &&
                         nut_lon == NUT_KEY[2])) {
        NUT = velkar_orient::nutation_rotation(mean_obliq, true_obliq, nut_lon);
        NUT_KEY[0] = mean_obliq;
        NUT_KEY[1] = true_obliq;
        NUT_KEY[2] = nut_lon;
        NUT_FILLED = true;
    }
    return NUT;
}

}  // namespace velkar_places

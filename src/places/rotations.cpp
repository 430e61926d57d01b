// Rotation matrices of the places, kept for the last date (in each thread).  They are the
// very matrices that precession and nutate build and apply, so a kept
// matrix gives their results to the last bit; only the sines, cosines and
// products of a repeated date are saved.
#include "places/rotations.h"

#include <cmath>

#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "support/thread_cache.h"
#include "velkar.h"

namespace {

// Kept per thread.
struct KeptRotations {
    // IAU 1976 precession from the mean equator and equinox of T0 to those
    // of prec_tdb.  A date that is not a number never matches, and rebuilds.
    bool prec_filled = false;
    double prec_tdb = 0.0;
    velkar_orient::Rotation prec;

    // Nutation, mean to true, for the obliquities and nutation in longitude
    // nut_key (mean obliquity, true obliquity in degrees; nutation in
    // longitude in arcseconds) as earthtilt gives them, the celestial-pole
    // offsets included: the matrix answers for exactly the angles it was
    // built from.
    bool nut_filled = false;
    double nut_key[3] = {0.0, 0.0, 0.0};
    velkar_orient::Rotation nut;
};
VELKAR_THREAD_CACHE(KeptRotations, kept_rotations)

}  // namespace

namespace velkar_places {

const velkar_orient::Rotation &precession_from_t0(double tdb) {
    KeptRotations &k = kept_rotations();
    if (!k.prec_filled || !(tdb == k.prec_tdb)) {
        k.prec = velkar_orient::precession_rotation(T0, tdb);
        k.prec_tdb = tdb;
        k.prec_filled = true;
    }
    return k.prec;
}

const velkar_orient::Rotation &nutation_to_true(double tdb) {
    double mean_obliq, true_obliq, nut_lon;
    velkar_orient::tilt_for_rotation(tdb, &mean_obliq, &true_obliq, &nut_lon);
    KeptRotations &k = kept_rotations();
    if (!k.nut_filled ||
        !(mean_obliq == k.nut_key[0] && true_obliq == k.nut_key[1] && nut_lon == k.nut_key[2])) {
        k.nut = velkar_orient::nutation_rotation(mean_obliq, true_obliq, nut_lon);
        k.nut_key[0] = mean_obliq;
        k.nut_key[1] = true_obliq;
        k.nut_key[2] = nut_lon;
        k.nut_filled = true;
    }
    return k.nut;
}

}  // namespace velkar_places

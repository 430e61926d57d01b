// Precession from T0 to a date and nutation from the mean to the true
// equator of that date, for the places.  Internal to the library.
#ifndef VELKAR_PLACES_ROTATIONS_H
#define VELKAR_PLACES_ROTATIONS_H

#include "earth_orientation/rotation_internal.h"

namespace velkar_places {

// The kept matrices themselves, as the two functions below apply them
// (built or found the same way); valid until the next call for another
// date.
const velkar_orient::Rotation &precession_from_t0(double tdb);
const velkar_orient::Rotation &nutation_to_true(double tdb);

// precession(T0, pos, tdb, pos_out), bit for bit, with the rotation matrix
// kept for the last date: a run of places at one date builds it once.
void precess_from_t0(double tdb, const double pos[3], double pos_out[3]);

// nutate(tdb, FN0, pos, pos_out), bit for bit.  earthtilt is called as
// nutate calls it (so its cache and the celestial-pole offsets act alike);
// the rotation matrix is rebuilt only when the obliquities or the nutation
// in longitude it returns change.
void nutate_to_true(double tdb, const double pos[3], double pos_out[3]);

}  // namespace velkar_places

#endif

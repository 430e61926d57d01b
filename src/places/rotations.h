// Precession from T0 to a date and nutation from the mean to the true
// equator of that date, for the places.  Internal to the library.
#ifndef VELKAR_PLACES_ROTATIONS_H
#define VELKAR_PLACES_ROTATIONS_H

#include "earth_orientation/rotation.h"

namespace velkar_places {

// The rotation precession(T0, pos, tdb, pos_out) applies, bit for bit,
// kept for the last date: a run of places at one date builds it once.
// Valid until the next call for another date.
const velkar_orient::Rotation &precession_from_t0(double tdb);

// The rotation nutate(tdb, FN0, pos, pos_out) applies, bit for bit.
// earthtilt is called as nutate calls it (so its cache and the
// celestial-pole offsets act alike); the matrix is rebuilt only when the
// obliquities or the nutation in longitude it returns change.  Valid until
// the next call.
const velkar_orient::Rotation &nutation_to_true(double tdb);

}  // namespace velkar_places

#endif

// The Earth-state cache shared by get_earth and the geocentric planet
// places.  Internal to the library (not exported).
#ifndef VELKAR_PLACES_EARTH_STATE_H
#define VELKAR_PLACES_EARTH_STATE_H

#include "velkar.h"

namespace velkar_places {

// Answers from, or refreshes, the one-date Earth-state cache: exactly the
// behaviour of get_earth (statuses, cache rules, outputs untouched on
// failure).  The geocentric planet places call this directly instead of
// going through the exported get_earth.
short earth_state(double tjd, const body *earth, double *tdb,
                  double earth_bary_pos[3], double earth_bary_vel[3],
                  double earth_helio_pos[3], double earth_helio_vel[3]);

// Empties the calling thread's Earth-state cache: its next request is
// evaluated afresh, as after a failure.
void forget_earth_state();

}  // namespace velkar_places

#endif

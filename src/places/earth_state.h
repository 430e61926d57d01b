// The Earth-state cache shared by get_earth and the geocentric planet
// places.  Internal to the library (not exported).
#ifndef VELKAR_PLACES_EARTH_STATE_H
#define VELKAR_PLACES_EARTH_STATE_H

#include "velkar.h"

namespace velkar_places {

// The cache answers a date within this many days of the one it was filled
// at.
constexpr double EARTH_STATE_REUSE_DAYS = 1e-6;

// Answers from, or refreshes, the one-date Earth-state cache: exactly the
// behaviour of get_earth (statuses, cache rules, outputs untouched on
// failure).  The geocentric planet places call this directly instead of
// going through the exported get_earth.
short earth_state(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                  double earth_bary_vel[3], double earth_helio_pos[3], double earth_helio_vel[3]);

// Empties the calling thread's Earth-state cache: its next request is
// evaluated afresh, as after a failure.
void forget_earth_state();

// Whether earth_state would answer tjd and earth from the calling thread's
// cache (rather than refresh it).
bool earth_state_kept_for(double tjd, const body *earth);

// Fills the calling thread's cache as a successful refresh at tjd leaves
// it: tdb the TDB date of tjd, the states as earth_state gives them.
void keep_earth_state(double tjd, const body *earth, double tdb, const double earth_bary_pos[3],
                      const double earth_bary_vel[3], const double earth_helio_pos[3],
                      const double earth_helio_vel[3]);

}  // namespace velkar_places

#endif

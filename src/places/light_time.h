// The light-time iteration of the planet places: when it ends and when it
// gives up.  Shared by the one-date places and the batch places, which
// must stop at the same pass.  Internal to the library.
#ifndef VELKAR_PLACES_LIGHT_TIME_H
#define VELKAR_PLACES_LIGHT_TIME_H

#include <cmath>

#include "places/light_path.h"
#include "velkar.h"

namespace velkar_places {

// Two successive retarded dates within this many days end the light-time
// iteration (about 0.86 ms).
constexpr double LIGHT_TIME_TOLERANCE = 1e-8;

// Most passes of the light-time iteration after the first, geometric
// estimate.  A body moving slower than light converges in a handful of
// passes (the Moon and the planets in 2 to 4); reaching the bound means
// the iteration does not converge (an ephemeris with a body faster than
// light, or a state that is not a number) and the place fails with
// VELKAR_STATUS_NO_LIGHT_TIME.
constexpr int LIGHT_TIME_MAX_PASSES = 100;

// The first, geometric estimate of the light time: the body at p (its
// barycentric position at tdb) seen from the observer at obs_pos.  g is
// the body relative to the observer, *light_time the light time in days;
// returns the first retarded date.
inline double light_time_start(const double p[3], const double obs_pos[3], double tdb, double g[3],
                               double *light_time) {
    for (int i = 0; i < 3; ++i) g[i] = p[i] - obs_pos[i];
    *light_time = norm3(g) / C;
    return tdb - *light_time;
}

// One pass of the iteration: the body at p (its barycentric position at
// the retarded date *r) seen from the observer at tdb.  g and *light_time
// as above.  True when the next retarded date is within the tolerance of
// *r, which then stays the date of the body's position; otherwise *r
// becomes the next date.  The test is written so that a retarded date that
// is not a number goes on to the next pass, where the ephemeris refuses it.
inline bool light_time_pass(const double p[3], const double obs_pos[3], double tdb, double *r,
                            double g[3], double *light_time) {
    const double r_next = light_time_start(p, obs_pos, tdb, g, light_time);
    if (std::fabs(r_next - *r) <= LIGHT_TIME_TOLERANCE) return true;
    *r = r_next;
    return false;
}

}  // namespace velkar_places

#endif

// The light-time iteration of the planet places: when it ends and when it
// gives up.  Shared by the one-date places and the batch places, which
// must stop at the same pass.  Internal to the library.
#ifndef VELKAR_PLACES_LIGHT_TIME_H
#define VELKAR_PLACES_LIGHT_TIME_H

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

}  // namespace velkar_places

#endif

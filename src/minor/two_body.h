// Two-body motion of a small body about the Sun, from its osculating
// elements, in universal variables.  Internal to the library.
#ifndef VELKAR_MINOR_TWO_BODY_H
#define VELKAR_MINOR_TWO_BODY_H

#include "ephemeris/ephemeris.h"
#include "velkar.h"

namespace velkar_minor {

// The Gaussian gravitational constant, AU^(3/2)/day: the Sun's GM = K^2
// in the units the element catalogs use.
constexpr double GAUSS_K = 0.01720209895;
constexpr double GM_SUN = GAUSS_K * GAUSS_K;

// Whether the elements describe an orbit: q positive and finite, e >= 0
// and finite, the angles and tp finite.
bool orbit_is_valid(const velkar_orbit &orbit);

// The orbit turned once: what the state at every date shares (the
// perihelion frame in the ephemeris frame, the speed at perihelion and
// the reciprocal semi-major axis in universal form).
struct Conic {
    double q, e, tp;
    double beta;    // GM (1 - e) / q: > 0 ellipse, 0 parabola, < 0 hyperbola
    double v_peri;  // speed at perihelion, AU/day
    double period;  // of an ellipse, days (0 otherwise)
    double p[3];    // unit vector to perihelion, ephemeris frame
    double qv[3];   // unit vector along the motion at perihelion
};

// Fills c from valid elements.
void conic_of(const velkar_orbit &orbit, Conic &c);

// The heliocentric state at TDB date tdb: true, or false when the solve
// does not converge or the state is not finite (outputs then untouched).
bool conic_state(const Conic &c, double tdb, double pos[3], double vel[3]);

// The Sun's body number in the ephemeris.
constexpr short SUN_NUMBER = 10;

// The barycentric position of the body on c at TDB date tdb: the Sun's
// from the ephemeris (placed through hint) plus the two-body heliocentric
// one.  Status 0, the ephemeris's for the Sun, or VELKAR_ORBIT_UNSOLVED;
// pos untouched on failure.  What the state function of
// velkar_orbit_source writes to pos, to the bit.
short barycentric_position(const Conic &c, double tdb, double pos[3], velkar_jpl::DateHint &hint);

// Positions of a body on c for the light path (places/body_path.h).
struct ConicBody {
    const Conic *conic;
    velkar_jpl::DateHint hint{};
    short operator()(double tdb, double pos[3]) {
        return barycentric_position(*conic, tdb, pos, hint);
    }
};

}  // namespace velkar_minor

#endif

// Greenwich sidereal time as an inline computation, for sidereal_time and
// for the functions that work it out in their own bodies (the topocentric
// and local places, the horizon coordinates).  Internal to the library.
#ifndef VELKAR_EARTH_ORIENTATION_SIDEREAL_H
#define VELKAR_EARTH_ORIENTATION_SIDEREAL_H

#include <cmath>

#include "math/numeric.h"
#include "velkar.h"

namespace velkar_orient {

// IAU 1982 Greenwich mean sidereal time of the UT1 date jd_high + jd_low
// plus the equation of the equinoxes eq_eq (seconds of time), in hours,
// reduced into [0, 24).
inline double sidereal_hours(double jd_high, double jd_low, double eq_eq) {
    const double t_hi = (jd_high - T0) / 36525.0;
    const double t_lo = jd_low / 36525.0;
    const double t = t_hi + t_lo;
    const double t2 = t * t;
    const double t3 = t2 * t;

    // Seconds of sidereal time.  The products of the low part of the date
    // are added before those of the high part, so that the fraction of the
    // day keeps its precision; 3155760000 = 36525 * 86400 seconds per
    // Julian century.
    const double s = eq_eq - 6.2e-6 * t3 + 0.093104 * t2 + 67310.54841 + 8640184.812866 * t_lo +
                     3155760000.0 * t_lo + 8640184.812866 * t_hi + 3155760000.0 * t_hi;

    double h = s / 3600.0;
    h = h - 24.0 * velkar_detail::trunc_toward_zero(h / 24.0);
    if (h < 0.0) h += 24.0;
    if (!(h >= 0.0 && h < 24.0) && std::isfinite(jd_high) && std::isfinite(jd_low) &&
        std::isfinite(eq_eq)) {
        // Rare ends of the reduction for finite inputs: a tiny negative h
        // that the addition rounds to 24, a remote date whose product
        // 24 * q is inexact (fmod is exact), and a series that overflows
        // (no angle left: 0).  Inputs that are not finite stay NaN.
        h = std::isfinite(s) ? std::fmod(s / 3600.0, 24.0) : 0.0;
        if (h < 0.0) h += 24.0;
        if (!(h < 24.0)) h = 0.0;
    }
    return h;
}

}  // namespace velkar_orient

#endif

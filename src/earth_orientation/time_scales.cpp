// Time scales and sidereal time: TDB - TT from a short periodic series, and
// Greenwich sidereal time (IAU 1982 mean sidereal time plus the equation of
// the equinoxes) from a split UT1 Julian date.
#include <cmath>

#include "earth_orientation/sidereal.h"
#include "math/numeric.h"
#include "math/trig.h"
#include "velkar.h"

namespace {

// An angle in arcseconds less whole turns, the quotient truncated toward
// zero: a negative angle stays negative.  Returned in radians.
double reduced_arcsec_to_rad(double arcsec) {
    const double turn = 1296000.0;
    const double q = velkar_detail::trunc_toward_zero(arcsec / turn);
    return (arcsec - turn * q) / RAD2SEC;
}

}  // namespace

extern "C" {

void tdb2tdt(double tdb_jd, double *tt_jd, double *tdb_minus_tt) {
    const double d = tdb_jd - T0;

    // Mean anomaly of the Earth's orbit, mean longitude of the Sun and of
    // Jupiter, in arcseconds.
    const double m = (357.51716 + 0.985599987 * d) * 3600.0;
    const double l = (280.46435 + 0.9856091 * d) * 3600.0;
    const double lj = (34.40438 + 0.083086762 * d) * 3600.0;

    const double mr = reduced_arcsec_to_rad(m);
    const double lr = reduced_arcsec_to_rad(l);
    const double ljr = reduced_arcsec_to_rad(lj);

    // Eccentric anomaly to second order in the eccentricity 0.01671022; the
    // second coefficient is half its square.
    const velkar_detail::SinCos2 m1 = velkar_detail::sincos2(mr, 2.0 * mr);
    const double e = mr + 0.01671022 * m1.sin0 + 0.00013961572622420002 * m1.sin1;

    const velkar_detail::SinCos2 m2 = velkar_detail::sincos2(e, lr - ljr);
    const double dt = 0.001658 * m2.sin0 + 2.073e-05 * m2.sin1;
    *tdb_minus_tt = dt;
    *tt_jd = tdb_jd - dt / 86400.0;
}

void sidereal_time(double jd_high, double jd_low, double eq_eq, double *sidereal_hours) {
    *sidereal_hours = velkar_orient::sidereal_hours(jd_high, jd_low, eq_eq);
}

}  // extern "C"

// Time scales and sidereal time: TDB - TT from a short periodic series, and
// Greenwich sidereal time (IAU 1982 mean sidereal time plus the equation of
// the equinoxes) from a split UT1 Julian date.
#include "velkar.h"

#include <cmath>

namespace {

// An angle in arcseconds less whole turns, the quotient truncated toward
// zero: a negative angle stays negative.  Returned in radians.
double reduced_arcsec_to_rad(double arcsec) {
    const double turn = 1296000.0;
    const double q = std::trunc(arcsec / turn);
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
    const double e = mr + 0.01671022 * std::sin(mr) +
                     0.00013961572622420002 * std::sin(2.0 * mr);

    const double dt = 0.001658 * std::sin(e) + 2.073e-05 * std::sin(lr - ljr);
    *tdb_minus_tt = dt;
    *tt_jd = tdb_jd - dt / 86400.0;
}

void sidereal_time(double jd_high, double jd_low, double eq_eq,
                   double *sidereal_hours) {
    const double t_hi = (jd_high - T0) / 36525.0;
    const double t_lo = jd_low / 36525.0;
    const double t = t_hi + t_lo;
    const double t2 = t * t;
    const double t3 = t2 * t;

    // Seconds of sidereal time.  The products of the low part of the date
    // are added before those of the high part, so that the fraction of the
    // day keeps its precision; 3155760000 = 36525 * 86400 seconds per
    // Julian century.
    const double s = eq_eq - 6.2e-6 * t3 + 0.093104 * t2 + 67310.54841 +
                     8640184.812866 * t_lo + 3155760000.0 * t_lo +
                     8640184.812866 * t_hi + 3155760000.0 * t_hi;

    double h = s / 3600.0;
    h = h - 24.0 * std::trunc(h / 24.0);
    if (h < 0.0) h += 24.0;
    *sidereal_hours = h;
}

}  // extern "C"

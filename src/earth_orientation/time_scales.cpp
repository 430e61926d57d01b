// Time scales and sidereal time: TDB - TT from a short periodic series, and
// Greenwich sidereal time (IAU 1982 mean sidereal time plus the equation of
// the equinoxes) from a split UT1 Julian date.
#include "earth_orientation/time_scales.h"

#include <cmath>

#include "earth_orientation/sidereal.h"
#include "velkar.h"

extern "C" {

void tdb2tdt(double tdb_jd, double *tt_jd, double *tdb_minus_tt) {
    const double dt = velkar_orient::tdb_minus_tt(tdb_jd);
    *tdb_minus_tt = dt;
    *tt_jd = tdb_jd - dt / 86400.0;
}

void sidereal_time(double jd_high, double jd_low, double eq_eq, double *sidereal_hours) {
    *sidereal_hours = velkar_orient::sidereal_hours(jd_high, jd_low, eq_eq);
}

}  // extern "C"

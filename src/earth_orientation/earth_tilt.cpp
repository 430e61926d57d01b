// The Earth's tilt at a date (mean and true obliquity, equation of the
// equinoxes, nutation with the celestial-pole offsets) and the rotation
// between the mean and the true equator and equinox of a date.
#include "velkar.h"

#include <cmath>

#include "records/trig.h"
#include "rotation_internal.h"
#include "tilt_internal.h"

namespace {

// Celestial-pole offsets in longitude and obliquity, arcseconds, added to
// the modelled nutation by every call of earthtilt; set by cel_pole.
double PSI_COR = 0.0;
double EPS_COR = 0.0;

// One-date cache of the nutation series.  A place computation asks for the
// tilt several times at one date; the series is evaluated once.
//  tjd_last: TDB date at which dp, de and args were evaluated;
//  dp, de:   nutation in longitude and obliquity from the series, arcsec,
//            without the offsets;
//  args:     the fundamental arguments at tjd_last, radians.
// filled distinguishes an empty cache from one evaluated at date 0.0.
bool filled = false;
double tjd_last = 0.0;
double dp = 0.0;
double de = 0.0;
double args[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

// Refreshes the cache when needed and gives the mean obliquity (IAU 1976)
// and the nutation in longitude and obliquity with the offsets, arcseconds.
void tilt_angles(double tdb, double *eps0_out, double *dpsi, double *deps) {
    const double t = (tdb - T0) / 36525.0;

    // The cached series answers only a date within 1e-6 day of the date it
    // was evaluated at.  Written as a negated test so that a date that is
    // not a number always refreshes (and never leaves a stale cache that
    // later dates would reuse).
    if (!filled || !(std::fabs(tdb - tjd_last) <= 1.0e-6)) {
        nutation_angles(t, &dp, &de, args);
        tjd_last = tdb;
        filled = true;
    }

    // Mean obliquity of the ecliptic, IAU 1976, arcseconds.
    const double t2 = t * t;
    const double t3 = t2 * t;
    *eps0_out = 84381.448 - 46.815 * t - 0.00059 * t2 + 0.001813 * t3;
    *dpsi = dp + PSI_COR;
    *deps = de + EPS_COR;
}

}  // namespace

namespace velkar_orient {

void tilt_for_rotation(double tdb, double *mean_obliq, double *true_obliq, double *nut_lon) {
    double eps0, dpsi, deps;
    tilt_angles(tdb, &eps0, &dpsi, &deps);
    *mean_obliq = eps0 / 3600.0;
    *true_obliq = (deps + eps0) / 3600.0;
    *nut_lon = dpsi;
}

Rotation nutation_rotation(double mean_obliq, double true_obliq, double nut_lon) {
    const double eps = mean_obliq * DEG2RAD;
    const double epst = true_obliq * DEG2RAD;
    const double psi = nut_lon / RAD2SEC;
    double spsi, cpsi;
    const velkar_detail::SinCos2 ob = velkar_detail::sincos2(eps, epst);
    velkar_detail::sincos1(psi, &spsi, &cpsi);
    const double cobm = ob.cos0, sobm = ob.sin0;
    const double cobt = ob.cos1, sobt = ob.sin1;
    Rotation m;
    m.xx = cpsi;
    m.yx = -spsi * cobm;
    m.zx = -spsi * sobm;
    m.xy = spsi * cobt;
    m.yy = cpsi * cobm * cobt + sobm * sobt;
    m.zy = cpsi * sobm * cobt - cobm * sobt;
    m.xz = spsi * sobt;
    m.yz = cpsi * cobm * sobt - sobm * cobt;
    m.zz = cpsi * sobm * sobt + cobm * cobt;
    return m;
}

}  // namespace velkar_orient

extern "C" {

void earthtilt(double tdb, double *mean_obliq, double *true_obliq,
               double *eq_eq, double *nut_lon, double *nut_obl) {
    double eps0, dpsi, deps;
    tilt_angles(tdb, &eps0, &dpsi, &deps);
    *mean_obliq = eps0 / 3600.0;
    *true_obliq = (deps + eps0) / 3600.0;

    // Equation of the equinoxes, seconds of time: the nutation in longitude
    // projected on the equator plus the two terms in the Moon's node.
    const double om = args[4];
    *eq_eq = (0.00264 * std::sin(om) + 6.3e-05 * std::sin(2.0 * om) +
              dpsi * std::cos(*mean_obliq * DEG2RAD)) /
             15.0;
    *nut_lon = dpsi;
    *nut_obl = deps;
}

void cel_pole(double psi_offset, double eps_offset) {
    PSI_COR = psi_offset;
    EPS_COR = eps_offset;
}

short nutate(double tdb, short direction, const double pos[3],
             double pos_out[3]) {
    // The equation of the equinoxes and the nutation in obliquity are not
    // needed here.
    double mean_obliq, true_obliq, nut_lon;
    velkar_orient::tilt_for_rotation(tdb, &mean_obliq, &true_obliq, &nut_lon);
    const velkar_orient::Rotation m =
        velkar_orient::nutation_rotation(mean_obliq, true_obliq, nut_lon);
    if (direction == 0)
        velkar_orient::rotate(m, pos, pos_out);
    else
        velkar_orient::rotate_back(m, pos, pos_out);
    return 0;
}

}  // extern "C"

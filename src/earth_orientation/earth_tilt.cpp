// The Earth's tilt at a date (mean and true obliquity, equation of the
// equinoxes, nutation with the celestial-pole offsets) and the rotation
// between the mean and the true equator and equinox of a date.
#include <atomic>
#include <cmath>

#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "math/trig.h"
#include "support/thread_cache.h"
#include "velkar.h"

namespace {

// Celestial-pole offsets in longitude and obliquity, arcseconds, added to
// the modelled nutation by every call of earthtilt; set by cel_pole.
// Process-wide: a change is seen by the next call of every thread.
std::atomic<double> PSI_COR{0.0};
std::atomic<double> EPS_COR{0.0};

// One-date cache of the nutation series, one per thread.  A place
// computation asks for the tilt several times at one date; the series is
// evaluated once.  It holds the series alone, without the offsets, which
// are added at every call, so a change of the offsets is seen at once.
//  tjd_last: TDB date at which dp, de and args were evaluated;
//  dp, de:   nutation in longitude and obliquity from the series, arcsec,
//            without the offsets;
//  args:     the fundamental arguments at tjd_last, radians.
// filled distinguishes an empty cache from one evaluated at date 0.0.
struct TiltCache {
    bool filled = false;
    double tjd_last = 0.0;
    double dp = 0.0;
    double de = 0.0;
    double args[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
};
VELKAR_THREAD_CACHE(TiltCache, tilt_cache)

// Refreshes the cache when needed and gives the mean obliquity (IAU 1976)
// and the nutation in longitude and obliquity with the offsets, arcseconds;
// om, when not null, receives the mean longitude of the Moon's node.
void tilt_angles(double tdb, double *eps0_out, double *dpsi, double *deps, double *om = nullptr) {
    const double t = (tdb - T0) / 36525.0;
    TiltCache &c = tilt_cache();

    // The cached series answers only a date within 1e-6 day of the date it
    // was evaluated at.  Written as a negated test so that a date that is
    // not a number always refreshes (and never leaves a stale cache that
    // later dates would reuse).
    if (!c.filled || !(std::fabs(tdb - c.tjd_last) <= velkar_orient::TILT_REUSE_DAYS)) {
        nutation_angles(t, &c.dp, &c.de, c.args);
        c.tjd_last = tdb;
        c.filled = true;
    }
    if (om != nullptr) *om = c.args[4];
    *eps0_out = velkar_orient::mean_obliquity(t);
    *dpsi = c.dp + PSI_COR.load(std::memory_order_relaxed);
    *deps = c.de + EPS_COR.load(std::memory_order_relaxed);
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

void forget_tilt() {
    tilt_cache().filled = false;
    tilt_cache().tjd_last = 0.0;
}

TiltSeries kept_tilt() {
    const TiltCache &c = tilt_cache();
    TiltSeries k{c.filled, c.tjd_last, c.dp, c.de, {}};
    for (int i = 0; i < 5; ++i) k.args[i] = c.args[i];
    return k;
}

void keep_tilt(double tdb, double dp, double de, const double args[5]) {
    TiltCache &c = tilt_cache();
    c.filled = true;
    c.tjd_last = tdb;
    c.dp = dp;
    c.de = de;
    for (int i = 0; i < 5; ++i) c.args[i] = args[i];
}

void pole_offsets(double *psi_offset, double *eps_offset) {
    *psi_offset = PSI_COR.load(std::memory_order_relaxed);
    *eps_offset = EPS_COR.load(std::memory_order_relaxed);
}

void tilt_from_series(double tdb, double dpsi, double deps, double *mean_obliq, double *true_obliq,
                      double *nut_lon) {
    const TiltAngles<double> a = tilt_from_series<double>(tdb, dpsi, deps);
    *mean_obliq = a.mean_obliq;
    *true_obliq = a.true_obliq;
    *nut_lon = a.nut_lon;
}

Rotation nutation_rotation(double mean_obliq, double true_obliq, double nut_lon) {
    return rotation_of(nutation_rotation<double>(mean_obliq, true_obliq, nut_lon));
}

}  // namespace velkar_orient

extern "C" {

void earthtilt(double tdb, double *mean_obliq, double *true_obliq, double *eq_eq, double *nut_lon,
               double *nut_obl) {
    double eps0, dpsi, deps, om;
    tilt_angles(tdb, &eps0, &dpsi, &deps, &om);
    *mean_obliq = eps0 / 3600.0;
    *true_obliq = (deps + eps0) / 3600.0;

    // Equation of the equinoxes, seconds of time: the nutation in longitude
    // projected on the equator plus the two terms in the Moon's node.
    *eq_eq = (0.00264 * std::sin(om) + 6.3e-05 * std::sin(2.0 * om) +
              dpsi * std::cos(*mean_obliq * DEG2RAD)) /
             15.0;
    *nut_lon = dpsi;
    *nut_obl = deps;
}

void cel_pole(double psi_offset, double eps_offset) {
    PSI_COR.store(psi_offset, std::memory_order_relaxed);
    EPS_COR.store(eps_offset, std::memory_order_relaxed);
}

short nutate(double tdb, short direction, const double pos[3], double pos_out[3]) {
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

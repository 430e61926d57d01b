// The part of the Earth's tilt that the nutation rotation needs, for the
// library's own callers.  Internal to the library (not exported).
#ifndef VELKAR_EARTH_ORIENTATION_TILT_H
#define VELKAR_EARTH_ORIENTATION_TILT_H

#include "math/lanes.h"
#include "velkar.h"

namespace velkar_orient {

// Mean obliquity of the ecliptic, IAU 1976, arcseconds, at t Julian
// centuries from T0.  T is a double, or Lanes<N> with one date in each
// lane.
template <typename T>
VELKAR_ALWAYS_INLINE T mean_obliquity(T t) {
    using velkar::math::splat;
    const T t2 = t * t;
    const T t3 = t2 * t;
    return splat<T>(84381.448) - splat<T>(46.815) * t - splat<T>(0.00059) * t2 +
           splat<T>(0.001813) * t3;
}

// The mean and true obliquity (degrees) and the nutation in longitude
// (arcseconds) the nutation rotation takes.
template <typename T>
struct TiltAngles {
    T mean_obliq, true_obliq, nut_lon;
};

// What earthtilt gives as mean_obliq, true_obliq and nut_lon (degrees,
// degrees, arcseconds), through the same cache and with the same effect on
// it, without computing the equation of the equinoxes.
void tilt_for_rotation(double tdb, double *mean_obliq, double *true_obliq, double *nut_lon);

// Empties the calling thread's one-date cache of the nutation series: its
// next request evaluates the series afresh.
void forget_tilt();

// The cache of the nutation series answers a date within this many days
// of the one it was evaluated at.
constexpr double TILT_REUSE_DAYS = 1.0e-6;

// The calling thread's one-date cache of the nutation series: whether it
// holds a series, the TDB date it was evaluated at, the nutation in
// longitude and obliquity (arcseconds, without the celestial-pole offsets)
// and the fundamental arguments (radians).  A date answers from it when it
// is filled and the date lies within 1e-6 day of tjd_last.
struct TiltSeries {
    bool filled;
    double tjd_last, dp, de, args[5];
};
TiltSeries kept_tilt();

// Fills the cache as an evaluation of the series at tdb leaves it.
void keep_tilt(double tdb, double dp, double de, const double args[5]);

// What tilt_for_rotation gives at tdb when the series answers dp and de
// and the offsets are psi_offset and eps_offset: called with
// dpsi = dp + psi_offset and deps = de + eps_offset (arcseconds).
void tilt_from_series(double tdb, double dpsi, double deps, double *mean_obliq, double *true_obliq,
                      double *nut_lon);

// The same for T a double or Lanes<N>, one date in each lane.
template <typename T>
VELKAR_ALWAYS_INLINE TiltAngles<T> tilt_from_series(T tdb, T dpsi, T deps) {
    using velkar::math::splat;
    const T eps0 = mean_obliquity((tdb - splat<T>(T0)) / splat<T>(36525.0));
    return TiltAngles<T>{eps0 / splat<T>(3600.0), (deps + eps0) / splat<T>(3600.0), dpsi};
}

// The celestial-pole offsets (cel_pole) as a call of earthtilt now adds
// them, arcseconds.
void pole_offsets(double *psi_offset, double *eps_offset);

// The series (nutation_angles) at four dates, Julian centuries from T0:
// each lane's results are those of nutation_angles for its date, to the
// bit.  Touches no cache.
void nutation_angles4(const double centuries[4], double nut_lon[4], double nut_obl[4],
                      double arguments[4][5]);

// The builds behind nutation_angles and nutation_angles4, for the tests:
// for any processor and for AVX2 (call the second only where the processor
// has AVX2; elsewhere than on x86-64 it is the first again).
void nutation_base(double centuries, double *nut_lon, double *nut_obl, double arguments[5]);
void nutation_avx2(double centuries, double *nut_lon, double *nut_obl, double arguments[5]);
void nutation4_base(const double centuries[4], double nut_lon[4], double nut_obl[4],
                    double arguments[4][5]);
void nutation4_avx2(const double centuries[4], double nut_lon[4], double nut_obl[4],
                    double arguments[4][5]);

}  // namespace velkar_orient

#endif

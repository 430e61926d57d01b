// TDB - TT from a short periodic series, for tdb2tdt and the batch places.
// Internal to the library.
#ifndef VELKAR_EARTH_ORIENTATION_TIME_SCALES_H
#define VELKAR_EARTH_ORIENTATION_TIME_SCALES_H

#include "math/lanes.h"
#include "math/numeric.h"
#include "math/sincos.h"
#include "velkar.h"

namespace velkar_orient {

// An angle in arcseconds less whole turns, the quotient truncated toward
// zero: a negative angle stays negative.  Returned in radians.
template <typename T>
VELKAR_ALWAYS_INLINE T reduced_arcsec_to_rad(T arcsec) {
    const T turn = velkar::math::splat<T>(1296000.0);
    const T q = velkar::math::trunc_toward_zero(arcsec / turn);
    return (arcsec - turn * q) / velkar::math::splat<T>(RAD2SEC);
}

// TDB - TT in seconds at TDB Julian date tdb_jd: the periodic terms in the
// Earth's orbital anomaly and in the difference of the mean longitudes of
// the Sun and Jupiter.  T is a double, or Lanes<N> with one date in each
// lane (every lane then rounds as one date does).
template <typename T>
VELKAR_ALWAYS_INLINE T tdb_minus_tt(T tdb_jd) {
    using velkar::math::splat;
    const T d = tdb_jd - splat<T>(T0);

    // Mean anomaly of the Earth's orbit, mean longitude of the Sun and of
    // Jupiter, in arcseconds.
    const T m = (splat<T>(357.51716) + splat<T>(0.985599987) * d) * splat<T>(3600.0);
    const T l = (splat<T>(280.46435) + splat<T>(0.9856091) * d) * splat<T>(3600.0);
    const T lj = (splat<T>(34.40438) + splat<T>(0.083086762) * d) * splat<T>(3600.0);

    const T mr = reduced_arcsec_to_rad(m);
    const T lr = reduced_arcsec_to_rad(l);
    const T ljr = reduced_arcsec_to_rad(lj);

    // Eccentric anomaly to second order in the eccentricity 0.01671022; the
    // second coefficient is half its square.
    T s_m, c_m, s_2m, c_2m;
    velkar::math::sin_cos_pair(mr, splat<T>(2.0) * mr, s_m, c_m, s_2m, c_2m);
    const T e = mr + splat<T>(0.01671022) * s_m + splat<T>(0.00013961572622420002) * s_2m;

    T s_e, c_e, s_lj, c_lj;
    velkar::math::sin_cos_pair(e, lr - ljr, s_e, c_e, s_lj, c_lj);
    return splat<T>(0.001658) * s_e + splat<T>(2.073e-05) * s_lj;
}

}  // namespace velkar_orient

#endif

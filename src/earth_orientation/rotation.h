// The precession and nutation rotations as matrices, for precession,
// nutate and the places that keep a matrix for a repeated date.  Internal
// to the library.
#ifndef VELKAR_EARTH_ORIENTATION_ROTATION_H
#define VELKAR_EARTH_ORIENTATION_ROTATION_H

#include "math/lanes.h"
#include "math/sincos.h"
#include "velkar.h"

namespace velkar_orient {

// Elements named by the input component they multiply (first letter) and
// the output component they feed (second letter).
struct Rotation {
    double xx, yx, zx, xy, yy, zy, xz, yz, zz;
};

// IAU 1976 precession from the mean equator and equinox of TDB date
// jd_from to those of jd_to: the equatorial angles zeta, z and theta as
// polynomials in the starting epoch and the interval, composed into one
// rotation.  T is a double, or Lanes<N> with one pair of dates in each
// lane (every lane then rounds as one pair does).
template <typename T>
VELKAR_ALWAYS_INLINE velkar::math::Rot<T> precession_rotation(T jd_from, T jd_to) {
    using velkar::math::splat;
    // Starting epoch and interval, Julian centuries.
    const T tc = (jd_from - splat<T>(T0)) / splat<T>(36525.0);
    const T t = (jd_to - jd_from) / splat<T>(36525.0);
    const T t2 = t * t;
    const T t3 = t2 * t;
    const T tc2 = tc * tc;

    // The three angles, arcseconds; a is the part common to zeta and z.
    const T a = (splat<T>(2306.2181) + splat<T>(1.39656) * tc - splat<T>(0.000139) * tc2) * t;
    const T zeta = a + (splat<T>(0.30188) - splat<T>(0.000344) * tc) * t2 + splat<T>(0.017998) * t3;
    const T z = a + (splat<T>(1.09468) + splat<T>(6.6e-05) * tc) * t2 + splat<T>(0.018203) * t3;
    const T theta = (splat<T>(2004.3109) - splat<T>(0.8533) * tc - splat<T>(0.000217) * tc2) * t +
                    (splat<T>(-0.42665) - splat<T>(0.000217) * tc) * t2 - splat<T>(0.041833) * t3;

    T szeta, czeta, sz, cz, stheta, ctheta;
    velkar::math::sin_cos_pair(zeta / splat<T>(RAD2SEC), z / splat<T>(RAD2SEC), szeta, czeta, sz,
                               cz);
    velkar::math::sin_cos(theta / splat<T>(RAD2SEC), stheta, ctheta);

    velkar::math::Rot<T> m;
    m.xx = czeta * ctheta * cz - szeta * sz;
    m.yx = -szeta * ctheta * cz - czeta * sz;
    m.zx = -stheta * cz;
    m.xy = czeta * ctheta * sz + szeta * cz;
    m.yy = -szeta * ctheta * sz + czeta * cz;
    m.zy = -stheta * sz;
    m.xz = czeta * stheta;
    m.yz = -szeta * stheta;
    m.zz = ctheta;
    return m;
}

// Nutation from the mean to the true equator and equinox, from the mean and
// true obliquity (degrees) and the nutation in longitude (arcseconds); T as
// for precession_rotation.
template <typename T>
VELKAR_ALWAYS_INLINE velkar::math::Rot<T> nutation_rotation(T mean_obliq, T true_obliq, T nut_lon) {
    using velkar::math::splat;
    const T eps = mean_obliq * splat<T>(DEG2RAD);
    const T epst = true_obliq * splat<T>(DEG2RAD);
    const T psi = nut_lon / splat<T>(RAD2SEC);
    T sobm, cobm, sobt, cobt, spsi, cpsi;
    velkar::math::sin_cos_pair(eps, epst, sobm, cobm, sobt, cobt);
    velkar::math::sin_cos(psi, spsi, cpsi);
    velkar::math::Rot<T> m;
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

// A rotation of one lane as a Rotation.
inline Rotation rotation_of(const velkar::math::Rot<double> &r) {
    return Rotation{r.xx, r.yx, r.zx, r.xy, r.yy, r.zy, r.xz, r.yz, r.zz};
}

// The two rotations above for one date, as Rotations.
Rotation precession_rotation(double jd_from, double jd_to);
Rotation nutation_rotation(double mean_obliq, double true_obliq, double nut_lon);

// pos_out = R pos, and the transposed (inverse) rotation; the input is read
// first, so pos_out may be pos.
inline void rotate(const Rotation &m, const double pos[3], double pos_out[3]) {
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = m.xx * p0 + m.yx * p1 + m.zx * p2;
    pos_out[1] = m.xy * p0 + m.yy * p1 + m.zy * p2;
    pos_out[2] = m.xz * p0 + m.yz * p1 + m.zz * p2;
}

inline void rotate_back(const Rotation &m, const double pos[3], double pos_out[3]) {
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = m.xx * p0 + m.xy * p1 + m.xz * p2;
    pos_out[1] = m.yx * p0 + m.yy * p1 + m.yz * p2;
    pos_out[2] = m.zx * p0 + m.zy * p1 + m.zz * p2;
}

}  // namespace velkar_orient

#endif

// The angles of a vector (vector2radec) and the space motion of a catalog
// entry (starvectors), each written once as a template in T, a double for
// the exported one-object functions or Lanes<N> (math/lanes.h) with one
// object in each lane for the batch places.  Every lane goes through the
// operations of one object, in their order and with their roundings; a
// branch of the one-object path becomes both of its sides and a pick per
// lane, and where returning early gives the same bits the one-object path
// keeps the early return.  Internal.
#ifndef VELKAR_CONVERSIONS_VECTORS_H
#define VELKAR_CONVERSIONS_VECTORS_H

#include <cfloat>

#include "math/atan.h"
#include "math/lanes.h"
#include "math/sincos.h"
#include "velkar.h"

namespace velkar::conversions {

// x and y whose larger is beyond these would have squares that overflow,
// or that lose precision to underflow (squares below the smallest normal
// double): the declination of such a vector is taken from scaled
// components.
constexpr double SCALE_ABOVE = 0x1p+500;
constexpr double SCALE_BELOW = 0x1p-500;

// The declination (radians) of a vector whose x and y need scaling, from
// components scaled by a power of two (conversions.cpp).
double latitude_scaled(double x, double y, double z);

// A longitude or latitude (radians) as right ascension (hours, [0, 24)) or
// declination (degrees).
template <typename T>
VELKAR_ALWAYS_INLINE T hours_of(T lon) {
    using math::splat;
    const T h = (lon * splat<T>(RAD2SEC)) / splat<T>(54000.0);
    return math::pick(h < splat<T>(0.0), h + splat<T>(24.0), h);
}

template <typename T>
VELKAR_ALWAYS_INLINE T degrees_of(T lat) {
    using math::splat;
    return (lat * splat<T>(RAD2SEC)) / splat<T>(3600.0);
}

// Right ascension (hours, [0, 24)) and declination (degrees) of pos into
// ra and dec.  Returns where pos lies on the polar axis (|(x, y)| = 0),
// which has no right ascension: there ra is 0 and dec +-90, or 0 for the
// zero vector.  Lanes whose x and y need scaling are given to
// vector2radec, which takes them one by one.
template <typename T>
VELKAR_ALWAYS_INLINE math::Mask<T> radec_of(const math::Vec3<T> &pos, T &ra, T &dec) {
    using math::pick;
    using math::splat;
    const T mxy = math::larger(math::abs(pos.x), math::abs(pos.y));
    const math::Mask<T> scaled = ((mxy > splat<T>(SCALE_ABOVE)) & (mxy <= splat<T>(DBL_MAX))) |
                                 ((mxy < splat<T>(SCALE_BELOW)) & (mxy > splat<T>(0.0)));
    if constexpr (math::is_scalar<T>) {
        if (__builtin_expect(scaled, 0)) {
            ra = hours_of(math::arc_tangent(pos.y, pos.x));
            dec = degrees_of(latitude_scaled(pos.x, pos.y, pos.z));
            return false;
        }
    }
    const T p = math::root(pos.x * pos.x + pos.y * pos.y);
    const math::Mask<T> polar = p == splat<T>(0.0);
    const T pole = pick(pos.z == splat<T>(0.0), splat<T>(0.0),
                        pick(pos.z < splat<T>(0.0), splat<T>(-90.0), splat<T>(90.0)));
    if constexpr (math::is_scalar<T>) {
        if (polar) {
            ra = 0.0;
            dec = pole;
            return true;
        }
    }
    ra = hours_of(math::arc_tangent(pos.y, pos.x));
    dec = degrees_of(math::arc_tangent(pos.z, p));
    if constexpr (math::is_scalar<T>) {
        return false;
    } else {
        ra = pick(polar, splat<T>(0.0), ra);
        dec = pick(polar, pole, dec);
        if (__builtin_expect(math::any(scaled), 0)) {
            for (int i = 0; i < math::lane_count<T>; ++i)
                if (math::mask_lane(scaled, i)) {
                    const double v[3] = {pos.x[i], pos.y[i], pos.z[i]};
                    double r, d;
                    vector2radec(v, &r, &d);
                    math::set_lane(ra, i, r);
                    math::set_lane(dec, i, d);
                }
        }
        return polar & ~scaled;
    }
}

// A catalog entry's barycentric position (AU) and velocity (AU/day) at its
// epoch.
template <typename T>
struct SpaceMotion {
    math::Vec3<T> pos, vel;
};

// From right ascension (hours), declination (degrees), proper motions (s
// of time and arcseconds per Julian century), parallax (arcseconds) and
// radial velocity (km/s), in the units of cat_entry.
template <typename T>
VELKAR_ALWAYS_INLINE SpaceMotion<T> space_motion(T ra, T dec, T pm_ra, T pm_dec, T parallax,
                                                 T radial_velocity) {
    using math::pick;
    using math::splat;
    // A parallax of zero or below is unknown: the star is put at 1e-7
    // arcseconds.  f turns a motion in arcseconds per century into one in
    // AU per day at the star's distance (36525 days a century, times the
    // parallax); 0.0036525 is that of the substitute parallax.
    const math::Mask<T> unknown = parallax <= splat<T>(0.0);
    const T plx = pick(unknown, splat<T>(1e-7), parallax);
    const T f = pick(unknown, splat<T>(0.0036525), splat<T>(36525.0) * parallax);
    const T r = splat<T>(RAD2SEC) / plx;
    const T a = (splat<T>(15.0) * ra) * splat<T>(DEG2RAD);
    const T d = splat<T>(DEG2RAD) * dec;
    T sa, ca, sd, cd;
    math::sin_cos_pair(a, d, sa, ca, sd, cd);
    const math::Vec3<T> pos{(r * cd) * ca, (r * cd) * sa, r * sd};

    // The proper motions across the line of sight, the radial velocity
    // along it.
    const T pmr = ((splat<T>(15.0) * pm_ra) * cd) / f;
    const T pmd = pm_dec / f;
    const T rvl = (splat<T>(86400.0) * radial_velocity) / splat<T>(KMAU);
    const math::Vec3<T> vel{((-pmr) * sa - (pmd * sd) * ca) + (rvl * cd) * ca,
                            (pmr * ca - (pmd * sd) * sa) + (rvl * cd) * sa, pmd * cd + rvl * sd};
    return SpaceMotion<T>{pos, vel};
}

}  // namespace velkar::conversions

#endif

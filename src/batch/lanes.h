// The angles of vector2radec for lanes of vectors, for the batch places'
// kernels.  Internal.
#ifndef VELKAR_BATCH_LANES_H
#define VELKAR_BATCH_LANES_H

#include <cstddef>

#include "math/atan.h"
#include "math/lanes.h"
#include "velkar.h"

namespace velkar_batch {

// Right ascension (hours) and declination (degrees) of the lanes'
// vectors, as vector2radec gives them, into ra_out[0 .. N - 1] and
// dec_out[0 .. N - 1]; T is Lanes<N>.
template <typename T>
VELKAR_ALWAYS_INLINE void radec_lanes(const velkar::math::Vec3<T> &pos, double *ra_out,
                                      double *dec_out) {
    namespace math = velkar::math;
    using math::pick;
    using math::splat;
    const T pxy = math::root(pos.x * pos.x + pos.y * pos.y);
    const math::Mask<T> polar = pxy == splat<T>(0.0);
    const T lon = math::arc_tangent(pos.y, pos.x);
    const T lat = math::arc_tangent(pos.z, pxy);
    T ra = (lon * splat<T>(RAD2SEC)) / splat<T>(54000.0);
    ra = pick(ra < splat<T>(0.0), ra + splat<T>(24.0), ra);
    ra = pick(polar, splat<T>(0.0), ra);
    const T pole = pick(pos.z < splat<T>(0.0), splat<T>(-90.0), splat<T>(90.0));
    const T dec = pick(polar, pick(pos.z == splat<T>(0.0), splat<T>(0.0), pole),
                       (lat * splat<T>(RAD2SEC)) / splat<T>(3600.0));
    math::store(ra_out, 0, ra);
    math::store(dec_out, 0, dec);
    // Components so large or so small that vector2radec scales them first:
    // such a lane (or an infinite one) is given to it.
    const T ax = math::abs(pos.x);
    const T ay = math::abs(pos.y);
    const T mxy = pick(ax >= ay, ax, ay);
    const math::Mask<T> scaled =
        (mxy > splat<T>(0x1p+500)) | ((mxy < splat<T>(0x1p-500)) & (mxy > splat<T>(0.0)));
    if (__builtin_expect(math::any(scaled), 0)) {
        for (int i = 0; i < math::lane_count<T>; ++i)
            if (scaled[i]) {
                const double p[3] = {pos.x[i], pos.y[i], pos.z[i]};
                vector2radec(p, &ra_out[i], &dec_out[i]);
            }
    }
}

}  // namespace velkar_batch

#endif

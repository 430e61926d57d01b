// Several stars at once: the one-star place (catalog entry to vectors,
// space motion and shift to the observer, deflection, aberration, the
// rotation of date, angles) with each star in one lane of a Lanes<N>.
// Every lane goes through the operations of the one-star path, in their
// order and with their roundings: the vectors of the catalog entry and
// the angles are the one-star path's own templates (conversions/vectors.h),
// and so are the deflection and aberration (places/light_path.h).
//
// Each build of the kernel is one translation unit compiled with its own
// instruction set (star_rows_base.cpp, _avx2.cpp, _avx512.cpp); everything
// here is inlined into its entry point.  Internal.
#ifndef VELKAR_BATCH_STAR_ROWS_H
#define VELKAR_BATCH_STAR_ROWS_H

#include <cstddef>

#include "batch/star_kernel.h"
#include "conversions/vectors.h"
#include "math/lanes.h"
#include "places/light_path.h"
#include "velkar.h"

namespace velkar_batch {

// Stars k to k + N - 1, T being Lanes<N>.
template <typename T>
VELKAR_ALWAYS_INLINE void lane_stars(const StarDate &d, size_t k, const double *ra,
                                     const double *dec, const double *pm_ra, const double *pm_dec,
                                     const double *parallax, const double *radial_velocity,
                                     double *ra_out, double *dec_out) {
    namespace math = velkar::math;
    using math::load;
    using math::splat;
    typedef math::Vec3<T> V3;

    // The catalog entries' vectors (starvectors).
    const velkar::conversions::SpaceMotion<T> m = velkar::conversions::space_motion(
        load<T>(ra, k), load<T>(dec, k), load<T>(pm_ra, k), load<T>(pm_dec, k),
        load<T>(parallax, k), load<T>(radial_velocity, k));
    const V3 &pos1 = m.pos, &vel1 = m.vel;
    if (d.modern) {
        T ra_lanes, dec_lanes;
        velkar::conversions::radec_of(
            velkar_places::star_light_2006(
                velkar_places::star_from_observer_2006(pos1, vel1, (d.tdb - T0) + d.low, d.peb,
                                                       d.bodies.days_per_au),
                d.bodies, velkar_places::splat_motion<T>(d.motion), d.reach, &d.bpn),
            ra_lanes, dec_lanes);
        math::store(ra_out, k, ra_lanes);
        math::store(dec_out, k, dec_lanes);
        return;
    }

    // Space motion to the date and the shift to the observer.
    V3 pos = velkar_places::star_from_observer(pos1, vel1, splat<T>(d.tdb - T0), d.peb);

    if (d.reach != velkar_places::ASTROMETRIC) {
        const T lighttime = math::norm(pos) / splat<T>(C);
        pos = velkar_places::deflect(pos, velkar_places::splat_sun_line<T>(d.sun));
        pos = velkar_places::aberrate(pos, velkar_places::splat_motion<T>(d.motion), lighttime);
        if (d.reach == velkar_places::APPARENT)
            pos = d.one_rotation ? math::turn(math::splat_rot<T>(d.bpn), pos)
                                 : math::turn(math::splat_rot<T>(d.nut),
                                              math::turn(math::splat_rot<T>(d.prec), pos));
    }

    // Angles (vector2radec).
    T ra_lanes, dec_lanes;
    velkar::conversions::radec_of(pos, ra_lanes, dec_lanes);
    math::store(ra_out, k, ra_lanes);
    math::store(dec_out, k, dec_lanes);
}

// Rows begin to end: whole groups of N stars in the lanes, the rest one by
// one.
template <typename T>
VELKAR_ALWAYS_INLINE void star_rows_in_lanes(const StarDate &d, size_t begin, size_t end,
                                             const double *ra, const double *dec,
                                             const double *pm_ra, const double *pm_dec,
                                             const double *parallax, const double *radial_velocity,
                                             double *ra_out, double *dec_out) {
    constexpr size_t N = velkar::math::lane_count<T>;
    size_t k = begin;
    for (; k + N <= end; k += N)
        lane_stars<T>(d, k, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out);
    if (k < end)
        star_rows_one_by_one(d, k, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                             dec_out);
}

}  // namespace velkar_batch

// Defines the entry point name (declared in star_kernel.h) of a build that
// runs the rows n stars at a time.
#define VELKAR_STAR_ROWS_BUILD(name, n)                                                            \
    void velkar_batch::name(const StarDate &d, size_t begin, size_t end, const double *ra,         \
                            const double *dec, const double *pm_ra, const double *pm_dec,          \
                            const double *parallax, const double *radial_velocity, double *ra_out, \
                            double *dec_out) {                                                     \
        star_rows_in_lanes<velkar::math::Lanes<(n)>>(d, begin, end, ra, dec, pm_ra, pm_dec,        \
                                                     parallax, radial_velocity, ra_out, dec_out);  \
    }

#endif

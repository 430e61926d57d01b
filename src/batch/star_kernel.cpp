// The per-star arithmetic of the batch star places: the operations of the
// one-star path (catalog entry to vectors, space motion and shift to the
// observer, deflection, aberration, the rotation of date, angles), in
// their order, one star at a time or several at once.  The lanes build is
// compiled three times, for any x86-64 processor and for processors with
// AVX2 (four stars at once) and with AVX-512 (eight), and chosen at run
// time; the tests compare each with the one-star path.
#include "batch/star_kernel.h"

#include <cmath>
#include <cstring>

#include "math/atan.h"
#include "math/lanes.h"
#include "math/sincos.h"
#include "math/trig.h"
#include "support/isa.h"
#include "velkar.h"

#ifdef VELKAR_ISA_DISPATCH
#include <immintrin.h>
#endif

// Every function of the four-star lanes is inlined into the two entry
// points below: no 256-bit vector crosses a call, whatever the build, so
// the compiler's note on the calling convention of such vectors does not
// apply (it comes at the end of the unit, hence for all of it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace velkar_batch {

namespace {

inline double column(const double *c, size_t k) { return c != nullptr ? c[k] : 0.0; }

// One star, as the one-star places compute it.
inline void one_star(const StarDate &d, const cat_entry &star, double *ra, double *dec) {
    double pos1[3], vel1[3], pos[3];
    starvectors(&star, pos1, vel1);
    const double dt = d.tdb - T0;
    for (int i = 0; i < 3; ++i) pos[i] = (pos1[i] + vel1[i] * dt) - d.peb[i];
    if (d.reach != velkar_places::ASTROMETRIC) {
        const double lighttime = velkar_places::norm3(pos) / C;
        velkar_places::deflect(pos, d.sun, pos);
        velkar_places::aberrate(pos, d.motion, lighttime, pos);
        if (d.reach == velkar_places::APPARENT) {
            if (d.one_rotation) {
                velkar_orient::rotate(d.bpn, pos, pos);
            } else {
                double tmp[3];
                velkar_orient::rotate(d.prec, pos, tmp);
                velkar_orient::rotate(d.nut, tmp, pos);
            }
        }
    }
    vector2radec(pos, ra, dec);
}

}  // namespace

void star_rows_one_by_one(const StarDate &d, size_t begin, size_t end, const double *ra,
                          const double *dec, const double *pm_ra, const double *pm_dec,
                          const double *parallax, const double *radial_velocity, double *ra_out,
                          double *dec_out) {
    cat_entry star{};
    for (size_t k = begin; k < end; ++k) {
        star.ra = ra[k];
        star.dec = dec[k];
        star.pm_ra = column(pm_ra, k);
        star.pm_dec = column(pm_dec, k);
        star.parallax = column(parallax, k);
        star.radial_velocity = column(radial_velocity, k);
        one_star(d, star, &ra_out[k], &dec_out[k]);
    }
}

#ifdef VELKAR_ISA_DISPATCH

namespace base {
#include "batch/star_lanes.inc"
}  // namespace base

// The AVX2 build keeps four lanes (one 256-bit register a value: the
// per-star arithmetic already fills its sixteen registers; with eight
// lanes it spills to memory and runs slower), the AVX-512 build takes
// eight (one 512-bit register a value in its thirty-two registers, and
// masks of their own for the choices per lane).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define VELKAR_LANE_COUNT 4
#include "batch/star_lanes.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")
#endif
namespace avx512 {
#define VELKAR_LANE_COUNT 8
#include "batch/star_lanes.inc"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void star_rows_base(const StarDate &d, size_t begin, size_t end, const double *ra,
                    const double *dec, const double *pm_ra, const double *pm_dec,
                    const double *parallax, const double *radial_velocity, double *ra_out,
                    double *dec_out) {
    base::lanes::rows(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                      dec_out);
}

VELKAR_TARGET_AVX2 void star_rows_avx2(const StarDate &d, size_t begin, size_t end,
                                       const double *ra, const double *dec, const double *pm_ra,
                                       const double *pm_dec, const double *parallax,
                                       const double *radial_velocity, double *ra_out,
                                       double *dec_out) {
    avx2::lanes::rows(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                      dec_out);
}

VELKAR_TARGET_AVX512 void star_rows_avx512(const StarDate &d, size_t begin, size_t end,
                                           const double *ra, const double *dec, const double *pm_ra,
                                           const double *pm_dec, const double *parallax,
                                           const double *radial_velocity, double *ra_out,
                                           double *dec_out) {
    avx512::lanes::rows(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                        dec_out);
}

#endif

void star_rows(const StarDate &d, size_t begin, size_t end, const double *ra, const double *dec,
               const double *pm_ra, const double *pm_dec, const double *parallax,
               const double *radial_velocity, double *ra_out, double *dec_out) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx512())
        star_rows_avx512(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                         dec_out);
    else if (velkar_detail::cpu_has_avx2())
        star_rows_avx2(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                       dec_out);
    else
        star_rows_base(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                       dec_out);
#else
    star_rows_one_by_one(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out,
                         dec_out);
#endif
}

}  // namespace velkar_batch

// The four-date arithmetic of the batch planet places, compiled for any
// x86-64 processor and for processors with AVX2 and chosen at run time;
// elsewhere the dates go one by one through the one-date path's functions.
// Every build gives the one-date path's numbers to the bit.
#include "batch/planet_kernel.h"

#include <cmath>
#include <cstring>

#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "earth_orientation/time_scales.h"
#include "math/atan.h"
#include "math/lanes.h"
#include "math/numeric.h"
#include "math/sincos.h"
#include "math/trig.h"
#include "places/light_path.h"
#include "support/isa.h"
#include "velkar.h"

#ifdef VELKAR_ISA_DISPATCH
#include <immintrin.h>
#endif

// Every function of the lanes is inlined into the entry points below: no
// 256-bit vector crosses a call, whatever the build.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace velkar_batch {

void tdb_dates4_one_by_one(const double tjd[4], double tdb[4]) {
    for (int i = 0; i < 4; ++i) {
        double tt = 0.0, tdb_minus_tt = 0.0;
        tdb2tdt(tjd[i], &tt, &tdb_minus_tt);
        tdb[i] = tjd[i] + tdb_minus_tt / 86400.0;
    }
}

void finish_four_one_by_one(const PlanetFour &f, double ra[4], double dec[4]) {
    for (int i = 0; i < 4; ++i) {
        double pos[3] = {f.g[i][0], f.g[i][1], f.g[i][2]};
        if (f.reach != velkar_places::ASTROMETRIC) {
            velkar_places::SunLine sun;
            velkar_places::sun_line(f.helio[i], sun);
            velkar_places::Motion motion;
            velkar_places::motion(f.vel[i], motion);
            velkar_places::deflect(pos, sun, pos);
            velkar_places::aberrate(pos, motion, f.lighttime[i], pos);
            if (f.reach == velkar_places::APPARENT && f.modern) {
                velkar_orient::rotate(f.bpn[i], pos, pos);
            } else if (f.reach == velkar_places::APPARENT) {
                double mean_obliq, true_obliq, nut_lon, tmp[3];
                velkar_orient::tilt_from_series(f.tdb[i], f.dp[i] + f.psi_cor, f.de[i] + f.eps_cor,
                                                &mean_obliq, &true_obliq, &nut_lon);
                velkar_orient::rotate(velkar_orient::precession_rotation(T0, f.tdb[i]), pos, tmp);
                velkar_orient::rotate(
                    velkar_orient::nutation_rotation(mean_obliq, true_obliq, nut_lon), tmp, pos);
            }
        }
        vector2radec(pos, &ra[i], &dec[i]);
    }
}

#ifdef VELKAR_ISA_DISPATCH

namespace base {
#include "batch/planet_lanes.inc"
}  // namespace base

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "batch/planet_lanes.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void tdb_dates4_base(const double tjd[4], double tdb[4]) { base::lanes::tdb4(tjd, tdb); }
VELKAR_TARGET_AVX2 void tdb_dates4_avx2(const double tjd[4], double tdb[4]) {
    avx2::lanes::tdb4(tjd, tdb);
}
void finish_four_base(const PlanetFour &f, double ra[4], double dec[4]) {
    base::lanes::finish4(f, ra, dec);
}
VELKAR_TARGET_AVX2 void finish_four_avx2(const PlanetFour &f, double ra[4], double dec[4]) {
    avx2::lanes::finish4(f, ra, dec);
}

void tdb_dates4(const double tjd[4], double tdb[4]) {
    if (velkar_detail::cpu_has_avx2())
        tdb_dates4_avx2(tjd, tdb);
    else
        tdb_dates4_base(tjd, tdb);
}

void finish_four(const PlanetFour &f, double ra[4], double dec[4]) {
    if (velkar_detail::cpu_has_avx2())
        finish_four_avx2(f, ra, dec);
    else
        finish_four_base(f, ra, dec);
}

#else

void tdb_dates4(const double tjd[4], double tdb[4]) { tdb_dates4_one_by_one(tjd, tdb); }

void finish_four(const PlanetFour &f, double ra[4], double dec[4]) {
    finish_four_one_by_one(f, ra, dec);
}

#endif

}  // namespace velkar_batch

// The date-by-date arithmetic of the batch planet places, four dates at
// once.  Internal to the library.
#ifndef VELKAR_BATCH_PLANET_KERNEL_H
#define VELKAR_BATCH_PLANET_KERNEL_H

#include "places/place_path.h"

namespace velkar_batch {

// tdb[i] = tjd[i] + (TDB - TT) / 86400 with TDB - TT as tdb2tdt(tjd[i])
// gives it: the TDB date the Earth state takes for TT date tjd[i].
void tdb_dates4(const double tjd[4], double tdb[4]);

// Four dates' places after the light time, seen from the Earth's centre:
// what finish_place(g[i], helio[i], vel[i], lighttime[i], tdb[i], reach)
// gives for each under the classic models, and under the modern models
// (modern set) what finish_place_2006 gives with the deflecting bodies of
// deflectors_of (the Sun, Jupiter and Saturn, the body numbered source
// left out).  For the apparent places under the classic models with the
// nutation series dp[i], de[i] (arcseconds, without the offsets) and the
// celestial-pole offsets psi_cor, eps_cor; under the modern models with
// the rotations bpn[i] from the GCRS to the true equator and equinox of
// date.
struct PlanetFour {
    velkar_places::Reach reach;
    bool modern;
    velkar_orient::Rotation bpn[4];
    double tdb[4];
    double g[4][3];      // the body relative to the observer, AU
    double helio[4][3];  // the observer's heliocentric position, AU
    double vel[4][3];    // the observer's barycentric velocity, AU/day
    double lighttime[4];
    double dp[4], de[4];
    double psi_cor, eps_cor;
    // Read under the modern models, but for the astrometric place: the
    // observer's barycentric position (AU) and heliocentric velocity
    // (AU/day), Jupiter's and Saturn's barycentric positions and
    // velocities at each date (giant_planet_states), the body's number,
    // and the kilometres per AU of the ephemeris (ephemeris_km_per_au).
    double pos[4][3];
    double hvel[4][3];
    double giant_pos[4][2][3], giant_vel[4][2][3];
    short source;
    double km_per_au;
};
void finish_four(const PlanetFour &f, double ra[4], double dec[4]);

// The builds behind the two, for the tests: the dates one by one through
// the one-date path's functions, and four at once for any processor and
// for AVX2 (call the AVX2 build only where the processor has AVX2;
// elsewhere than on x86-64 it is the base build again).
void tdb_dates4_one_by_one(const double tjd[4], double tdb[4]);
void finish_four_one_by_one(const PlanetFour &f, double ra[4], double dec[4]);
void tdb_dates4_base(const double tjd[4], double tdb[4]);
void tdb_dates4_avx2(const double tjd[4], double tdb[4]);
void finish_four_base(const PlanetFour &f, double ra[4], double dec[4]);
void finish_four_avx2(const PlanetFour &f, double ra[4], double dec[4]);

}  // namespace velkar_batch

#endif

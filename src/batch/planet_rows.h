// Four dates of one body's place at once, each date in one lane of a
// Lanes<4>: the TDB date of tdb2tdt, and after the light time the end of
// the one-date place (finish_place: deflection by the Sun, aberration,
// precession from T0 and nutation to the true equator of date; under the
// modern models finish_place_2006: deflection by the Sun, Jupiter and
// Saturn each where the light passed it, aberration, the one rotation of
// date; then the angles), with the observer, the deflecting bodies, the
// light time and the rotations of each date in its lane.  Every formula is
// the one-date path's own template (earth_orientation/,
// places/light_path.h, places/modern_path.h), so every lane goes through
// its operations, in their order and with their roundings.
//
// Each build is one translation unit compiled with its own instruction set
// (planet_rows_base.cpp, _avx2.cpp); everything here is inlined into its
// entry points.  Internal.
#ifndef VELKAR_BATCH_PLANET_ROWS_H
#define VELKAR_BATCH_PLANET_ROWS_H

#include "batch/planet_kernel.h"
#include "conversions/vectors.h"
#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "earth_orientation/time_scales.h"
#include "math/lanes.h"
#include "places/light_path.h"
#include "places/modern_path.h"
#include "velkar.h"

namespace velkar_batch {

typedef velkar::math::Lanes<4> Dates4;

// The four dates' vectors v[0..3] as one vector of lanes.
VELKAR_ALWAYS_INLINE velkar::math::Vec3<Dates4> vectors_of(const double v[4][3]) {
    return velkar::math::Vec3<Dates4>{Dates4{v[0][0], v[1][0], v[2][0], v[3][0]},
                                      Dates4{v[0][1], v[1][1], v[2][1], v[3][1]},
                                      Dates4{v[0][2], v[1][2], v[2][2], v[3][2]}};
}

// The four dates' rotations m[0..3] as one rotation of lanes.
VELKAR_ALWAYS_INLINE velkar::math::Rot<Dates4> rotations_of(const velkar_orient::Rotation m[4]) {
    velkar::math::Rot<Dates4> r;
    r.xx = Dates4{m[0].xx, m[1].xx, m[2].xx, m[3].xx};
    r.yx = Dates4{m[0].yx, m[1].yx, m[2].yx, m[3].yx};
    r.zx = Dates4{m[0].zx, m[1].zx, m[2].zx, m[3].zx};
    r.xy = Dates4{m[0].xy, m[1].xy, m[2].xy, m[3].xy};
    r.yy = Dates4{m[0].yy, m[1].yy, m[2].yy, m[3].yy};
    r.zy = Dates4{m[0].zy, m[1].zy, m[2].zy, m[3].zy};
    r.xz = Dates4{m[0].xz, m[1].xz, m[2].xz, m[3].xz};
    r.yz = Dates4{m[0].yz, m[1].yz, m[2].yz, m[3].yz};
    r.zz = Dates4{m[0].zz, m[1].zz, m[2].zz, m[3].zz};
    return r;
}

// tdb = tjd + (TDB - TT) / 86400, TDB - TT as tdb2tdt(tjd) gives it.
VELKAR_ALWAYS_INLINE void tdb_dates_in_lanes(const double tjd[4], double tdb[4]) {
    const Dates4 tj = velkar::math::load<Dates4>(tjd, 0);
    velkar::math::store(
        tdb, 0, tj + velkar_orient::tdb_minus_tt(tj) / velkar::math::splat<Dates4>(86400.0));
}

// Body b (0 Jupiter, 1 Saturn) of the four dates' giant-planet vectors.
VELKAR_ALWAYS_INLINE velkar::math::Vec3<Dates4> giant_vectors_of(const double v[4][2][3], int b) {
    return velkar::math::Vec3<Dates4>{Dates4{v[0][b][0], v[1][b][0], v[2][b][0], v[3][b][0]},
                                      Dates4{v[0][b][1], v[1][b][1], v[2][b][1], v[3][b][1]},
                                      Dates4{v[0][b][2], v[1][b][2], v[2][b][2], v[3][b][2]}};
}

// The modern end of the place (finish_place_2006) on four lanes: each
// date's deflecting bodies in its lane, deflection by each in turn,
// aberration, the rotation of date.
VELKAR_ALWAYS_INLINE velkar::math::Vec3<Dates4> modern_light_in_lanes(
    const PlanetFour &f, velkar::math::Vec3<Dates4> pos) {
    namespace math = velkar::math;
    const math::Vec3<Dates4> obs = vectors_of(f.pos), vel = vectors_of(f.vel);
    const math::Vec3<Dates4> giant_pos[2] = {giant_vectors_of(f.giant_pos, 0),
                                             giant_vectors_of(f.giant_pos, 1)};
    const math::Vec3<Dates4> giant_vel[2] = {giant_vectors_of(f.giant_vel, 0),
                                             giant_vectors_of(f.giant_vel, 1)};
    velkar_places::DeflectorsOf<Dates4> bodies;
    velkar_places::deflectors_of(obs, vel, vectors_of(f.helio), vectors_of(f.hvel), giant_pos,
                                 giant_vel, obs, false, f.source, f.km_per_au, bodies);
    pos = velkar_places::deflect_all<true>(pos, bodies);
    pos = velkar_places::aberrate(pos, velkar_places::motion_of(vel),
                                  math::load<Dates4>(f.lighttime, 0));
    if (f.reach == velkar_places::APPARENT) pos = math::turn(rotations_of(f.bpn), pos);
    return pos;
}

VELKAR_ALWAYS_INLINE void finish_in_lanes(const PlanetFour &f, double ra[4], double dec[4]) {
    namespace math = velkar::math;
    using math::load;
    using math::splat;
    math::Vec3<Dates4> pos = vectors_of(f.g);
    if (f.modern) {
        if (f.reach != velkar_places::ASTROMETRIC) pos = modern_light_in_lanes(f, pos);
    } else if (f.reach != velkar_places::ASTROMETRIC) {
        const Dates4 tdb = load<Dates4>(f.tdb, 0);
        const bool classic = f.reach == velkar_places::APPARENT;
        math::Rot<Dates4> prec{}, nut{};
        if (classic) {
            prec = velkar_orient::precession_rotation(splat<Dates4>(T0), tdb);
            const velkar_orient::TiltAngles<Dates4> tilt = velkar_orient::tilt_from_series(
                tdb, load<Dates4>(f.dp, 0) + splat<Dates4>(f.psi_cor),
                load<Dates4>(f.de, 0) + splat<Dates4>(f.eps_cor));
            nut = velkar_orient::nutation_rotation(tilt.mean_obliq, tilt.true_obliq, tilt.nut_lon);
        }

        pos = velkar_places::deflect(pos, velkar_places::sun_line_of(vectors_of(f.helio)));
        pos = velkar_places::aberrate(pos, velkar_places::motion_of(vectors_of(f.vel)),
                                      load<Dates4>(f.lighttime, 0));

        if (classic) pos = math::turn(nut, math::turn(prec, pos));
    }
    Dates4 ra_lanes, dec_lanes;
    velkar::conversions::radec_of(pos, ra_lanes, dec_lanes);
    math::store(ra, 0, ra_lanes);
    math::store(dec, 0, dec_lanes);
}

}  // namespace velkar_batch

#endif

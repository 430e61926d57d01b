// The rotation from the GCRS to the true equator and equinox of four dates
// side by side.  Internal to the library; always inlined, with internal
// linkage, for the units that compile it: iau2006.cpp (the baseline build)
// and iau2006_avx2.cpp.
#ifndef VELKAR_MODERN_BPN_LANES_H
#define VELKAR_MODERN_BPN_LANES_H

#include "earth_orientation/rotation.h"
#include "math/lanes.h"
#include "math/sincos.h"
#include "modern/modern.h"
#include "support/isa.h"

namespace velkar_modern::bpn {

namespace {

typedef velkar::math::Lanes<4> V4;

// The rotation whose matrix (rows: the axes of the new frame in the old
// one) is m.
VELKAR_ALWAYS_INLINE velkar_orient::Rotation rotation_from(const double m[3][3]) {
    velkar_orient::Rotation r;
    r.xx = m[0][0];
    r.yx = m[0][1];
    r.zx = m[0][2];
    r.xy = m[1][0];
    r.yy = m[1][1];
    r.zy = m[1][2];
    r.xz = m[2][0];
    r.yz = m[2][1];
    r.zz = m[2][2];
    return r;
}

// fw_matrix in four lanes: lane l the bits fw_matrix(gamb[l], phib[l],
// psi[l], eps[l]) gives, each lane through its operations in their order
// (the sines and cosines of math/sincos.h are those of sincos2, lane by lane).
VELKAR_ALWAYS_INLINE void rot_x4(V4 s, V4 c, V4 m[3][3]) {
    for (int j = 0; j < 3; ++j) {
        const V4 a = m[1][j], b = m[2][j];
        m[1][j] = c * a + s * b;
        m[2][j] = -s * a + c * b;
    }
}

VELKAR_ALWAYS_INLINE void rot_z4(V4 s, V4 c, V4 m[3][3]) {
    for (int j = 0; j < 3; ++j) {
        const V4 a = m[0][j], b = m[1][j];
        m[0][j] = c * a + s * b;
        m[1][j] = -s * a + c * b;
    }
}

VELKAR_ALWAYS_INLINE void bpn_lanes(const velkar_modern::DateAngles a[4],
                                    velkar_orient::Rotation out[4]) {
    V4 gamb, phib, psi, eps;
    for (int l = 0; l < 4; ++l) {
        gamb[l] = a[l].gamb;
        phib[l] = a[l].phib;
        psi[l] = a[l].psib + a[l].dpsi;
        eps[l] = a[l].epsa + a[l].deps;
    }
    V4 sg, cg, sp, cp, sq, cq, se, ce;
    velkar::math::sin_cos(gamb, sg, cg);
    velkar::math::sin_cos(phib, sp, cp);
    velkar::math::sin_cos(-psi, sq, cq);
    velkar::math::sin_cos(-eps, se, ce);
    const V4 one = velkar::math::splat<V4>(1.0), zero = velkar::math::splat<V4>(0.0);
    V4 m[3][3] = {{one, zero, zero}, {zero, one, zero}, {zero, zero, one}};
    rot_z4(sg, cg, m);
    rot_x4(sp, cp, m);
    rot_z4(sq, cq, m);
    rot_x4(se, ce, m);
    for (int l = 0; l < 4; ++l) {
        double ml[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ml[i][j] = m[i][j][l];
        out[l] = rotation_from(ml);
    }
}

}  // namespace

}  // namespace velkar_modern::bpn

#endif

// The rotation of date under the IAU 2006/2000A models, four dates side by
// side (the batch planet places make it so), has a build for any processor
// and an AVX2 build; both must give the one-date rotation to the last bit:
// on ordinary angles, on tiny ones (where the sine is the angle), on angles
// beyond the fast range of the sines, and on angles that are not numbers.
// The four-date angles with their offsets must be the one-date angles.
// This program links the library's internals to reach both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "earth_orientation/rotation.h"
#include "modern/modern.h"
#include "support/isa.h"

namespace {

bool same_rotation(const velkar_orient::Rotation &a, const velkar_orient::Rotation &b) {
    const double x[9] = {a.xx, a.yx, a.zx, a.xy, a.yy, a.zy, a.xz, a.yz, a.zz};
    const double y[9] = {b.xx, b.yx, b.zx, b.xy, b.yy, b.zy, b.xz, b.yz, b.zz};
    for (int i = 0; i < 9; ++i)
        if (!(std::isnan(x[i]) && std::isnan(y[i])) && std::memcmp(&x[i], &y[i], sizeof x[i]) != 0)
            return false;
    return true;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ModernRotationBuilds, FourRotationsOfEveryBuildAreTheOneDateRotations) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> days(-700000.0, 700000.0);
    std::vector<velkar_modern::DateAngles> angles;
    for (int i = 0; i < 4000; ++i)
        angles.push_back(velkar_modern::date_angles(2451545.0 + days(rng), false, 0.0, 0.0));
    // Tiny angles (signed zeros too), angles beyond the fast range, and
    // angles that are not numbers or infinite, each in some lane.
    const double odd[] = {
        0.0, -0.0, 1e-12, -3e-9, 2e5, -7e6, 1e300, NaN, std::numeric_limits<double>::infinity()};
    for (double x : odd) {
        for (int which = 0; which < 4; ++which) {
            velkar_modern::DateAngles a = angles[angles.size() % 97];
            double *field[] = {&a.gamb, &a.phib, &a.psib, &a.epsa};
            *field[which] = x;
            if (which >= 2) a.dpsi = a.deps = 0.0;  // psi, eps themselves the odd value
            angles.push_back(a);
        }
    }
    while (angles.size() % 4 != 0) angles.push_back(angles[0]);
    size_t bad = 0;
    for (size_t k = 0; k < angles.size(); k += 4) {
        velkar_orient::Rotation base[4], wide[4], chosen[4];
        velkar_modern::bpn_of4_base(&angles[k], base);
#ifdef VELKAR_ISA_DISPATCH
        if (velkar_detail::cpu_has_avx2())
            velkar_modern::bpn_of4_avx2(&angles[k], wide);
        else
#endif
            velkar_modern::bpn_of4_base(&angles[k], wide);
        velkar_modern::bpn_of4(&angles[k], chosen);
        for (int l = 0; l < 4; ++l) {
            const velkar_orient::Rotation ref = velkar_modern::bpn_of(angles[k + l]);
            if (!same_rotation(base[l], ref) || !same_rotation(wide[l], ref) ||
                !same_rotation(chosen[l], ref))
                ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

TEST(ModernRotationBuilds, FourDatesWithTheirOffsetsGiveTheOneDateAnglesAndRotations) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> days(-40000.0, 40000.0), offset(-1e-3, 1e-3);
    size_t bad = 0;
    for (int group = 0; group < 500; ++group) {
        double tt[4], dx[4], dy[4];
        for (int l = 0; l < 4; ++l) {
            tt[l] = 2451545.0 + days(rng);
            // Zero offsets (the path without them) in some lanes.
            dx[l] = (group + l) % 3 == 0 ? 0.0 : offset(rng);
            dy[l] = (group + l) % 5 == 0 ? 0.0 : offset(rng);
        }
        if (group == 7) tt[2] = NaN;
        if (group == 8) dx[1] = NaN;
        velkar_modern::DateAngles a[4];
        velkar_orient::Rotation r[4];
        velkar_modern::bpn_rotations4(tt, dx, dy, a, r);
        for (int l = 0; l < 4; ++l) {
            const velkar_modern::DateAngles ref =
                velkar_modern::date_angles(tt[l], false, dx[l], dy[l]);
            const double x[7] = {a[l].gamb, a[l].phib, a[l].psib, a[l].epsa,
                                 a[l].dpsi, a[l].deps, a[l].eect};
            const double y[7] = {ref.gamb, ref.phib, ref.psib, ref.epsa,
                                 ref.dpsi, ref.deps, ref.eect};
            bool ok = same_rotation(r[l], velkar_modern::bpn_of(ref));
            for (int i = 0; i < 7; ++i)
                ok = ok && ((std::isnan(x[i]) && std::isnan(y[i])) ||
                            std::memcmp(&x[i], &y[i], sizeof x[i]) == 0);
            if (!ok) ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

}  // namespace

// The four-date arithmetic of the batch planet places has three builds:
// the dates one by one through the one-date path's functions, and four
// at once for any x86-64 processor and with AVX2 (with the classic
// rotations of date and with the modern one); the IAU 1980 series of
// four dates likewise.  All must give the one-date numbers to the last
// bit, on ordinary dates and on the lanes that take the other side of a
// branch: a body in line with the Sun, a zero position, an observer at
// rest, a light time of zero, dates far from T0 and dates that are not
// numbers; under the modern models with each lane's own deflecting bodies
// (a body behind the observer or ahead of it, light grazing through a
// giant planet, the body itself left out of the deflectors).  The program reaches every build
// through the library's internal build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "batch/planet_kernel.h"
#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "support/isa.h"
#include "velkar.h"

namespace {

// The same bits, or both not a number.
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlanetBatchBuilds, TdbDatesOfEveryBuildAreTdb2tdtsToTheBit) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> days(-80000.0, 80000.0);
    std::vector<double> dates;
    for (int i = 0; i < 4000; ++i) dates.push_back(T0 + days(rng));
    for (double d : {0.0, -0.0, 1e7, -3e8, 2.5e12, NaN, T0, T0 + 1e-9}) dates.push_back(d);
    while (dates.size() % 4 != 0) dates.push_back(T0);
    size_t bad = 0;
    for (size_t k = 0; k < dates.size(); k += 4) {
        double one[4], base[4], wide[4];
        velkar_batch::tdb_dates4_one_by_one(&dates[k], one);
#ifdef VELKAR_ISA_DISPATCH
        velkar_batch::tdb_dates4_base(&dates[k], base);
        if (velkar_detail::cpu_has_avx2())
            velkar_batch::tdb_dates4_avx2(&dates[k], wide);
        else
            std::memcpy(wide, base, sizeof wide);
#else
        std::memcpy(base, one, sizeof base);
        std::memcpy(wide, one, sizeof wide);
#endif
        for (int i = 0; i < 4; ++i) {
            double tt, dt;
            tdb2tdt(dates[k + i], &tt, &dt);
            const double ref = dates[k + i] + dt / 86400.0;
            if (!same(one[i], ref) || !same(base[i], ref) || !same(wide[i], ref)) ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

TEST(PlanetBatchBuilds, FinishedPlacesOfEveryBuildAgree) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    size_t bad = 0, compared = 0;
    for (velkar_places::Reach reach :
         {velkar_places::APPARENT, velkar_places::VIRTUAL, velkar_places::ASTROMETRIC}) {
        for (int group = 0; group < 600; ++group) {
            velkar_batch::PlanetFour f{};
            f.reach = reach;
            // Every other group under the modern models: one rotation of
            // date per lane (any numbers serve to follow the operations).
            f.modern = group % 2 == 1;
            for (int i = 0; i < 4; ++i) {
                velkar_orient::Rotation &m = f.bpn[i];
                for (double *e : {&m.xx, &m.yx, &m.zx, &m.xy, &m.yy, &m.zy, &m.xz, &m.yz, &m.zz})
                    *e = u(rng);
            }
            // The body whose place it is: none of the deflectors, the Sun,
            // Jupiter or Saturn.
            const short sources[4] = {4, 10, 5, 6};
            f.source = sources[(group / 2) % 4];
            f.km_per_au = 149597870.691;
            f.psi_cor = group % 3 == 0 ? 0.0 : -0.052;
            f.eps_cor = group % 3 == 0 ? 0.0 : 0.0031;
            for (int i = 0; i < 4; ++i) {
                f.tdb[i] = T0 + 40000.0 * u(rng);
                for (int c = 0; c < 3; ++c) {
                    f.g[i][c] = 2.0 * u(rng);
                    f.helio[i][c] = 0.6 * u(rng);
                    f.vel[i][c] = 0.012 * u(rng);
                }
                for (int c = 0; c < 3; ++c) {
                    f.pos[i][c] = 1.2 * u(rng);
                    f.hvel[i][c] = 0.017 * u(rng);
                    for (int b = 0; b < 2; ++b) {
                        f.giant_pos[i][b][c] = 9.0 * u(rng);
                        f.giant_vel[i][b][c] = 0.007 * u(rng);
                    }
                }
                f.lighttime[i] = velkar_places::norm3(f.g[i]) / C;
                f.dp[i] = 18.0 * u(rng);
                f.de[i] = 9.5 * u(rng);
            }
            // Lanes on the other side of a branch.
            switch (group % 6) {
                case 1:  // the body straight beyond the Sun: no bending plane
                    for (int c = 0; c < 3; ++c) f.g[2][c] = -3.0 * f.helio[2][c];
                    break;
                case 2:  // a zero position with a zero light time
                    for (int c = 0; c < 3; ++c) f.g[1][c] = 0.0;
                    f.lighttime[1] = 0.0;
                    break;
                case 3:  // an observer at rest; a light time to be derived
                    for (int c = 0; c < 3; ++c) f.vel[3][c] = 0.0;
                    f.lighttime[0] = 0.0;
                    break;
                case 4:  // on the polar axis; a date far from T0
                    f.g[0][0] = f.g[0][1] = 0.0;
                    f.tdb[3] = T0 + 3.0e6;
                    break;
                case 5:  // a component that is not a number
                    f.g[2][1] = NaN;
                    break;
                default:
                    break;
            }
            // The light of lane 3 straight through Saturn's centre, to a
            // body beyond it: the deflection held at its limb value.
            if (group % 4 == 1)
                for (int c = 0; c < 3; ++c) f.g[3][c] = 1.5 * (f.giant_pos[3][1][c] - f.pos[3][c]);
            double ra[3][4], dec[3][4];
            velkar_batch::finish_four_one_by_one(f, ra[0], dec[0]);
#ifdef VELKAR_ISA_DISPATCH
            velkar_batch::finish_four_base(f, ra[1], dec[1]);
            if (velkar_detail::cpu_has_avx2())
                velkar_batch::finish_four_avx2(f, ra[2], dec[2]);
            else
                velkar_batch::finish_four_base(f, ra[2], dec[2]);
#else
            velkar_batch::finish_four_one_by_one(f, ra[1], dec[1]);
            velkar_batch::finish_four_one_by_one(f, ra[2], dec[2]);
#endif
            for (int i = 0; i < 4; ++i) {
                ++compared;
                for (int b = 1; b < 3; ++b)
                    if (!same(ra[b][i], ra[0][i]) || !same(dec[b][i], dec[0][i])) {
                        ++bad;
                        break;
                    }
            }
        }
    }
    EXPECT_EQ(compared, 3u * 600u * 4u);
    EXPECT_EQ(bad, 0u);
}

TEST(PlanetBatchBuilds, FourDateSeriesIsTheOneDateSeriesToTheBit) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-12.0, 12.0);
    std::vector<double> t;
    for (int i = 0; i < 2000; ++i) t.push_back(u(rng));
    for (double x : {0.0, 1e4, -3e5, NaN}) t.push_back(x);
    size_t bad = 0;
    for (size_t k = 0; k + 4 <= t.size(); k += 4) {
        double lon[2][4], obl[2][4], args[2][4][5];
        velkar_orient::nutation4_base(&t[k], lon[0], obl[0], args[0]);
#ifdef VELKAR_ISA_DISPATCH
        if (velkar_detail::cpu_has_avx2())
            velkar_orient::nutation4_avx2(&t[k], lon[1], obl[1], args[1]);
        else
#endif
            velkar_orient::nutation4_base(&t[k], lon[1], obl[1], args[1]);
        for (int i = 0; i < 4; ++i) {
            double rl, ro, ra[5];
            velkar_orient::nutation_base(t[k + i], &rl, &ro, ra);
            for (int b = 0; b < 2; ++b) {
                bool ok = same(lon[b][i], rl) && same(obl[b][i], ro);
                for (int a = 0; a < 5; ++a) ok = ok && same(args[b][i][a], ra[a]);
                if (!ok) ++bad;
            }
        }
    }
    EXPECT_EQ(bad, 0u);
}

}  // namespace

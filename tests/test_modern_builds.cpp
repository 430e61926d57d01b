// The IAU 2000A series has a baseline build and an AVX2 build, the processor
// choosing one; both must give the same numbers to the last bit.  This
// program builds the series unit itself to reach both.
#include "../src/modern/nutation_2000a.cpp"
#include "../src/modern/nutation_2000a_tables.cpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(ModernBuilds, BaselineAndAvx2GiveTheSameBits) {
#ifdef VELKAR_ISA_DISPATCH
    if (!velkar_detail::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    for (int k = -30000; k <= 30000; ++k) {
        const double t = k * 1e-3 + 1e-9 * (k % 7);
        double a[2], b[2];
        velkar_modern::series_2000a_base(t, &a[0], &a[1]);
        velkar_modern::series_2000a_avx2(t, &b[0], &b[1]);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << t;
    }
    // Beyond 1000 centuries the series reduces its fundamental arguments with
    // std::fmod (a path of its own).
    for (const double t : {-3500.5, -1000.5, 1000.5, 2000.0, 45000.25}) {
        double a[2], b[2];
        velkar_modern::series_2000a_base(t, &a[0], &a[1]);
        velkar_modern::series_2000a_avx2(t, &b[0], &b[1]);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << t;
    }
    for (const double t : {(double)NAN, (double)INFINITY, -1e6, 1e6}) {
        double a[2], b[2];
        velkar_modern::series_2000a_base(t, &a[0], &a[1]);
        velkar_modern::series_2000a_avx2(t, &b[0], &b[1]);
        EXPECT_EQ(std::isnan(a[0]), std::isnan(b[0])) << t;
        if (!std::isnan(a[0])) {
            EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << t;
        }
    }
#else
    GTEST_SKIP() << "one build only on this platform";
#endif
}

// The series reduces its fundamental arguments to a turn without std::fmod
// within 1000 centuries of J2000.0; the remainders must be fmod's, bit for
// bit (zeros with their signs), near the multiples of a turn too, where the
// quotient from the reciprocal can be one off.
TEST(ModernBuilds, TurnRemaindersAreFmodsBits) {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const double turn = velkar_modern::TWOPI;
    for (int k = -200000; k <= 200000; ++k) {
        const double t = k * 5e-3 + 1e-7 * (k % 11);
        for (const double rate : {8433.466158131, 628.3075849991, -33.757045, 3.8127774}) {
            const double x = 1.627905234 + rate * t;
            ASSERT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
        }
        const double a = 335779.526232 + t * 1739527262.8478;
        ASSERT_TRUE(same(arcsec_turns(a, true), arcsec_turns(a, false))) << a;
    }
    // At and next to whole turns (in both directions), and zeros.
    for (int n = -1300000; n <= 1300000; n += 977) {
        for (const double base : {n * turn, n * 1296000.0}) {
            for (int u = -3; u <= 3; ++u) {
                double x = base;
                for (int j = 0; j < std::abs(u); ++j) x = std::nextafter(x, u > 0 ? INFINITY : -INFINITY);
                if (std::fabs(x) < 1e7) {  // within the radian arguments' range
                    ASSERT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
                }
                ASSERT_TRUE(same(arcsec_turns(x, true), arcsec_turns(x, false))) << x;
            }
        }
    }
    for (const double x : {0.0, -0.0, turn, -turn, 1296000.0, -1296000.0}) {
        EXPECT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
        EXPECT_TRUE(same(arcsec_turns(x, true), arcsec_turns(x, false))) << x;
    }
}

}  // namespace

// The IAU 2000A series has a baseline build and an AVX2 build, the processor
// choosing one; both must give the same numbers to the last bit.  This
// program links the library's internals to reach both, and compiles the
// series' turn reductions from their header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modern/modern.h"
#include "modern/nutation_series.h"
#include "support/constants.h"
#include "support/isa.h"

namespace {

using velkar_modern::series::arcsec_turns;
using velkar_modern::series::radian_turns;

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
    const double turn = velkar::constants::TWO_PI;
    // Every angle is also reduced four at a time (the four-date series'
    // reduction), lanes mixed from different angles.
    std::vector<double> rad, arc;
    for (int k = -200000; k <= 200000; ++k) {
        const double t = k * 5e-3 + 1e-7 * (k % 11);
        for (const double rate : {8433.466158131, 628.3075849991, -33.757045, 3.8127774}) {
            const double x = 1.627905234 + rate * t;
            ASSERT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
            rad.push_back(x);
        }
        const double a = 335779.526232 + t * 1739527262.8478;
        ASSERT_TRUE(same(arcsec_turns(a, true), arcsec_turns(a, false))) << a;
        arc.push_back(a);
    }
    // At and next to whole turns (in both directions), and zeros.
    for (int n = -1300000; n <= 1300000; n += 977) {
        for (const double base : {n * turn, n * 1296000.0}) {
            for (int u = -3; u <= 3; ++u) {
                double x = base;
                for (int j = 0; j < std::abs(u); ++j)
                    x = std::nextafter(x, u > 0 ? INFINITY : -INFINITY);
                if (std::fabs(x) < 1e7) {  // within the radian arguments' range
                    ASSERT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
                    rad.push_back(x);
                }
                ASSERT_TRUE(same(arcsec_turns(x, true), arcsec_turns(x, false))) << x;
                arc.push_back(x);
            }
        }
    }
    for (const double x : {0.0, -0.0, turn, -turn, 1296000.0, -1296000.0}) {
        EXPECT_TRUE(same(radian_turns(x, true), std::fmod(x, turn))) << x;
        EXPECT_TRUE(same(arcsec_turns(x, true), arcsec_turns(x, false))) << x;
        rad.push_back(x);
        arc.push_back(x);
    }
    // In groups of four lanes, each group's lanes far apart in the lists.
    for (const bool radians : {true, false}) {
        const std::vector<double> &xs = radians ? rad : arc;
        const size_t quarter = xs.size() / 4;
        for (size_t i = 0; i < quarter; ++i) {
            const velkar::math::Lanes<4> x = {xs[i], xs[i + quarter], xs[i + 2 * quarter],
                                              xs[i + 3 * quarter]};
            const velkar::math::Lanes<4> r =
                radians ? radian_turns(x, true) : arcsec_turns(x, true);
            for (int l = 0; l < 4; ++l)
                ASSERT_TRUE(same(r[l], radians ? std::fmod(x[l], turn) : arcsec_turns(x[l], false)))
                    << (radians ? "radians " : "arcseconds ") << x[l];
        }
    }
}

// The series at four dates at once must give, date by date, the bits of the
// one-date series, in every build: the four-date builds against the one-date
// builds, base against base and AVX2 against AVX2 (the two one-date builds
// agree with each other, above).
struct Builds {
    const char *name;
    void (*one)(double, double *, double *);
    void (*four)(const double *, double *, double *);
};

std::vector<Builds> builds_here() {
    std::vector<Builds> b = {
        {"base", velkar_modern::series_2000a_base, velkar_modern::series_2000a4_base},
        {"dispatched", velkar_modern::series_2000a, velkar_modern::series_2000a4}};
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        b.push_back({"avx2", velkar_modern::series_2000a_avx2, velkar_modern::series_2000a4_avx2});
    // The AVX-512 four-date build against the AVX2 one-date build.
    if (velkar_detail::cpu_has_avx512())
        b.push_back(
            {"avx512", velkar_modern::series_2000a_avx2, velkar_modern::series_2000a4_avx512});
#endif
    return b;
}

// The same bits; or, for a date that is not a number or infinite, both not
// numbers (which of two not-a-number operands an operation passes on, and
// so the sign of the result, is the compiler's choice of operand order; the
// two one-date builds differ in it too).
bool same_result(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Checks one group of four dates in every build; returns whether all agree.
::testing::AssertionResult four_match_one(const double t[4]) {
    for (const Builds &b : builds_here()) {
        double psi[4], eps[4];
        b.four(t, psi, eps);
        for (int l = 0; l < 4; ++l) {
            double one[2];
            b.one(t[l], &one[0], &one[1]);
            if (!same_result(psi[l], one[0]) || !same_result(eps[l], one[1]))
                return ::testing::AssertionFailure()
                       << b.name << " build, lane " << l << " of (" << t[0] << ", " << t[1] << ", "
                       << t[2] << ", " << t[3] << "): four dates give " << psi[l] << ", " << eps[l]
                       << ", one date " << one[0] << ", " << one[1];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(ModernBuilds, FourDatesGiveTheOneDateBits) {
    const double inf = INFINITY, nan = NAN;
    const double up = std::nextafter(1000.0, inf), down = std::nextafter(1000.0, 0.0);
    const double j = std::nextafter(0.0, 1.0);
    const double table[][4] = {
        // J2000.0, with both zeros, and the smallest dates.
        {0.0, -0.0, j, -j},
        {0.0, 0.0, 0.0, 0.0},
        {1e-300, -1e-300, 2.2250738585072014e-308, 1e-20},
        // Ordinary dates, in every order.
        {0.2, -0.5, 1.0, -1.25},
        {-1.25, 1.0, -0.5, 0.2},
        {0.253880219028, 0.253880219028 + 1.0 / 36525.0, -0.9998631074606434, 0.1},
        // Identical and nearly identical dates.
        {0.3, 0.3, 0.3, 0.3},
        {0.3, std::nextafter(0.3, 1.0), std::nextafter(0.3, 0.0),
         std::nextafter(std::nextafter(0.3, 1.0), 1.0)},
        // Where the reduction of the arguments changes method, on both sides
        // and both signs, with near dates beside them (four dates within
        // 1000 centuries are reduced together, others one by one).
        {1000.0, -1000.0, down, -down},  // all four reduced together
        {1000.0, up, down, 999.999},
        {-1000.0, -up, -down, -999.999},
        {up, 0.5, -up, 1000.5},
        {-1000.5, 2000.0, -3500.5, 45000.25},
        // Far dates: the arguments reduced with std::fmod, kernels beyond
        // their fast range.
        {1e6, -1e6, 1e12, -3e15},
        {1e300, -1e300, 0.7, 5e4},
        // Not numbers and infinities in one lane, good dates in the others.
        {nan, 0.1, 0.2, 0.3},
        {0.1, inf, 0.2, 0.3},
        {0.1, 0.2, -inf, 0.3},
        {0.1, 0.2, 0.3, -nan},
        {nan, inf, -inf, 0.0},
    };
    for (const auto &t : table) EXPECT_TRUE(four_match_one(t));
    // A sweep over the dates of the ephemerides, and beyond, in groups of
    // four unrelated dates.
    for (int k = 0; k < 4000; ++k) {
        const double t[4] = {-30.0 + k * 0.015 + 1e-9 * (k % 7), 30.0 - k * 0.0113,
                             (k - 2000) * 0.45, (k % 13) * 77.3 - k * 0.2};
        ASSERT_TRUE(four_match_one(t));
    }
}

}  // namespace

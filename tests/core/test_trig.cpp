// The library's two-lane sine and cosine kernel and its arc tangent,
// against the x87 extended-precision sine, cosine and arc tangent (64-bit
// significands, so the error of a double result is seen to a few
// thousandths of a unit in the last place) and against the mathematics
// library where they hand over to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/atan.h"
#include "math/trig.h"

namespace {

using velkar_detail::sincos1;
using velkar_detail::sincos2;

// |got - want| in units of the last place of the correctly rounded result.
double ulps(double got, long double want) {
    const double w = static_cast<double>(want);
    const double a = std::fabs(w);
    const double unit =
        a == 0.0 ? std::numeric_limits<double>::denorm_min() : std::nextafter(a, INFINITY) - a;
    return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / unit);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Trig, BelowOneUnitInTheLastPlace) {
    // The angles the library feeds it: fundamental arguments in [0, 2 pi),
    // anomaly differences within a few turns, small rotation angles, the
    // obliquity; and the whole fast range.  Measured worst cases are 0.86
    // unit; the mathematics library's own are 0.52.
    struct Range {
        const char *name;
        double lo, hi;
    };
    const Range ranges[] = {{"one turn", 0.0, 2.0 * M_PI},
                            {"four turns", -4.0 * M_PI, 4.0 * M_PI},
                            {"small", -0.1, 0.1},
                            {"obliquity", 0.40, 0.41},
                            {"whole fast range", -1e5, 1e5}};
    std::mt19937_64 gen(20261220);
    for (const Range &r : ranges) {
        std::uniform_real_distribution<double> pick(r.lo, r.hi);
        double worst = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x0 = pick(gen), x1 = pick(gen);
            const velkar_detail::SinCos2 r2 = sincos2(x0, x1);
            const double s[2] = {r2.sin0, r2.sin1}, c[2] = {r2.cos0, r2.cos1};
            const double x[2] = {x0, x1};
            for (int j = 0; j < 2; ++j) {
                const long double xl = x[j];
                worst = std::fmax(worst, ulps(s[j], sinl(xl)));
                worst = std::fmax(worst, ulps(c[j], cosl(xl)));
            }
        }
        EXPECT_LT(worst, 0.9) << r.name;
    }
}

TEST(Trig, NearMultiplesOfAHalfTurn) {
    // Where the reduction cancels: the doubles next to k pi/2, where the
    // sine or cosine is tiny and its relative precision rests on the
    // carried error of the reduction.
    double worst = 0.0;
    for (int k = -400; k <= 400; ++k) {
        double up = k * M_PI_2, down = up;
        for (int step = 0; step < 40; ++step) {
            for (const double x : {up, down}) {
                double s, c;
                sincos1(x, &s, &c);
                worst = std::fmax(worst, ulps(s, sinl(static_cast<long double>(x))));
                worst = std::fmax(worst, ulps(c, cosl(static_cast<long double>(x))));
            }
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
        }
    }
    EXPECT_LT(worst, 0.9);
}

// Both lanes of a pair, as arrays.
void pair(double x0, double x1, double s[2], double c[2]) {
    const velkar_detail::SinCos2 r = sincos2(x0, x1);
    s[0] = r.sin0;
    s[1] = r.sin1;
    c[0] = r.cos0;
    c[1] = r.cos1;
}

TEST(Trig, SpecialAnglesAndTheHandOver) {
    double s[2], c[2];
    // Zeros keep their sign in the sine; tiny angles are their own sine.
    pair(-0.0, 0.0, s, c);
    EXPECT_TRUE(same_bits(s[0], -0.0));
    EXPECT_TRUE(same_bits(s[1], 0.0));
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[1], 1.0);
    pair(1e-300, -std::numeric_limits<double>::denorm_min(), s, c);
    EXPECT_EQ(s[0], 1e-300);
    EXPECT_EQ(s[1], -std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[1], 1.0);

    // Not a number and the infinities give NaN in their own lane only.
    pair(NAN, 0.5, s, c);
    EXPECT_TRUE(std::isnan(s[0]) && std::isnan(c[0]));
    double s1, c1;
    sincos1(0.5, &s1, &c1);
    EXPECT_TRUE(same_bits(s[1], s1) && same_bits(c[1], c1));
    pair(INFINITY, -INFINITY, s, c);
    EXPECT_TRUE(std::isnan(s[0]) && std::isnan(c[0]) && std::isnan(s[1]) && std::isnan(c[1]));

    // Past the fast range the mathematics library answers, bit for bit.
    for (const double x : {1e5 * (1.0 + 1e-15), -3e7, 1e300}) {
        pair(x, 1.0, s, c);
        EXPECT_TRUE(same_bits(s[0], std::sin(x))) << x;
        EXPECT_TRUE(same_bits(c[0], std::cos(x))) << x;
    }
}

TEST(Trig, LanesAreIndependent) {
    // A pair gives each angle what it gives that angle alone.
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> pick(-20.0, 20.0);
    for (int i = 0; i < 1000; ++i) {
        const double a = pick(gen), b = pick(gen);
        double s[2], c[2], sa, ca, sb, cb;
        pair(a, b, s, c);
        sincos1(a, &sa, &ca);
        sincos1(b, &sb, &cb);
        ASSERT_TRUE(same_bits(s[0], sa) && same_bits(c[0], ca) && same_bits(s[1], sb) &&
                    same_bits(c[1], cb));
    }
}

TEST(Atan2, BelowOneUnitInTheLastPlace) {
    // Pairs in the unit square; near the axes (the declinations of stars
    // near the equator, right ascensions near 0 h and 6 h); next to the
    // ratios where the reduction changes its constant (7/16, 11/16, 1);
    // along the diagonals; and components of any size, each range with x
    // and y in turn.  Measured worst cases are 0.74 unit; the mathematics
    // library's own are 0.52.
    std::mt19937_64 gen(20261221);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), frac(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    const char *names[] = {"unit square", "near the axes", "at the breaks", "diagonals",
                           "any size"};
    const double breaks[] = {7.0 / 16.0, 11.0 / 16.0, 1.0};
    for (int range = 0; range < 5; ++range) {
        double worst = 0.0;
        for (int i = 0; i < 200000; ++i) {
            double x = unit(gen), y = unit(gen);
            if (range == 1) y = x * unit(gen) * std::pow(10.0, -12.0 * frac(gen));
            if (range == 2) y = x * breaks[i % 3] * (1.0 + 1e-9 * unit(gen));
            if (range == 3) y = x * (1.0 + 1e-12 * unit(gen)) * (i % 2 ? 1.0 : -1.0);
            if (range == 4) {
                x = std::ldexp(unit(gen), exponent(gen));
                y = std::ldexp(unit(gen), exponent(gen));
            }
            if (i & 4) std::swap(x, y);
            const double got = velkar_detail::atan2_quick(y, x);
            worst = std::fmax(
                worst, ulps(got, atan2l(static_cast<long double>(y), static_cast<long double>(x))));
        }
        EXPECT_LT(worst, 0.8) << names[range];
    }
}

TEST(Atan2, SpecialValuesAndTheHandOver) {
    using velkar_detail::atan2_quick;
    const double pi = M_PI, half = M_PI_2, quarter = M_PI_4;
    // Signed zeros and the axes, the quadrants' edges, as atan2 defines them.
    EXPECT_TRUE(same_bits(atan2_quick(0.0, 3.0), 0.0));
    EXPECT_TRUE(same_bits(atan2_quick(-0.0, 3.0), -0.0));
    EXPECT_TRUE(same_bits(atan2_quick(0.0, -3.0), pi));
    EXPECT_TRUE(same_bits(atan2_quick(-0.0, -3.0), -pi));
    EXPECT_TRUE(same_bits(atan2_quick(2.0, 0.0), half));
    EXPECT_TRUE(same_bits(atan2_quick(2.0, -0.0), half));
    EXPECT_TRUE(same_bits(atan2_quick(-2.0, 0.0), -half));
    EXPECT_TRUE(same_bits(atan2_quick(5.0, 5.0), quarter));
    EXPECT_TRUE(same_bits(atan2_quick(-5.0, -5.0), -3.0 * quarter));
    EXPECT_TRUE(same_bits(atan2_quick(1e-300, 1.0), 1e-300));
    // Where the quick path does not go, the mathematics library answers,
    // bit for bit: zero, tiny, huge and infinite components, NaN.
    const double inf = INFINITY, nan = NAN, tiny = 0x1p-950, huge = 0x1p+950;
    const double cases[][2] = {{0.0, 0.0},  {-0.0, -0.0}, {tiny, tiny}, {-tiny, 3 * tiny},
                               {huge, 1.0}, {1.0, -huge}, {inf, 1.0},   {inf, -inf},
                               {-inf, inf}, {1.0, inf},   {nan, 1.0},   {1.0, nan}};
    for (const auto &c : cases) {
        const double got = atan2_quick(c[0], c[1]), want = std::atan2(c[0], c[1]);
        EXPECT_TRUE(same_bits(got, want) || (std::isnan(got) && std::isnan(want)))
            << c[0] << " " << c[1];
    }
}

}  // namespace

// The IAU 1980 nutation series: fundamental arguments, and the step-table
// evaluation checked against an independent implementation and against a
// direct evaluation of the published terms.
#include <gtest/gtest.h>

#include <cmath>

#include "date_grid.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

using namespace velkar::test;

namespace {

// The IAU 1980 nutation series as published: multipliers of l, l', F, D,
// Omega, then the longitude coefficient and its rate and the obliquity
// coefficient and its rate, in units of 0.0001" (rates per Julian century).
struct PublishedTerm {
    int mult[5];
    double lon, lon_rate, obl, obl_rate;
};

const PublishedTerm IAU1980[106] = {
    {{0, 0, 0, 0, 1}, -171996.0, -174.2, 92025.0, 8.9},
    {{0, 0, 0, 0, 2}, 2062.0, 0.2, -895.0, 0.5},
    {{-2, 0, 2, 0, 1}, 46.0, 0.0, -24.0, 0.0},
    {{2, 0, -2, 0, 0}, 11.0, 0.0, 0.0, 0.0},
    {{-2, 0, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{1, -1, 0, -1, 0}, -3.0, 0.0, 0.0, 0.0},
    {{0, -2, 2, -2, 1}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, -2, 0, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, -2, 2}, -13187.0, -1.6, 5736.0, -3.1},
    {{0, 1, 0, 0, 0}, 1426.0, -3.4, 54.0, -0.1},
    {{0, 1, 2, -2, 2}, -517.0, 1.2, 224.0, -0.6},
    {{0, -1, 2, -2, 2}, 217.0, -0.5, -95.0, 0.3},
    {{0, 0, 2, -2, 1}, 129.0, 0.1, -70.0, 0.0},
    {{2, 0, 0, -2, 0}, 48.0, 0.0, 1.0, 0.0},
    {{0, 0, 2, -2, 0}, -22.0, 0.0, 0.0, 0.0},
    {{0, 2, 0, 0, 0}, 17.0, -0.1, 0.0, 0.0},
    {{0, 1, 0, 0, 1}, -15.0, 0.0, 9.0, 0.0},
    {{0, 2, 2, -2, 2}, -16.0, 0.1, 7.0, 0.0},
    {{0, -1, 0, 0, 1}, -12.0, 0.0, 6.0, 0.0},
    {{-2, 0, 0, 2, 1}, -6.0, 0.0, 3.0, 0.0},
    {{0, -1, 2, -2, 1}, -5.0, 0.0, 3.0, 0.0},
    {{2, 0, 0, -2, 1}, 4.0, 0.0, -2.0, 0.0},
    {{0, 1, 2, -2, 1}, 4.0, 0.0, -2.0, 0.0},
    {{1, 0, 0, -1, 0}, -4.0, 0.0, 0.0, 0.0},
    {{2, 1, 0, -2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, -2, 2, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 1, -2, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 0, 2}, 1.0, 0.0, 0.0, 0.0},
    {{-1, 0, 0, 1, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 0, 2}, -2274.0, -0.2, 977.0, -0.5},
    {{1, 0, 0, 0, 0}, 712.0, 0.1, -7.0, 0.0},
    {{0, 0, 2, 0, 1}, -386.0, -0.4, 200.0, 0.0},
    {{1, 0, 2, 0, 2}, -301.0, 0.0, 129.0, -0.1},
    {{1, 0, 0, -2, 0}, -158.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 0, 2}, 123.0, 0.0, -53.0, 0.0},
    {{0, 0, 0, 2, 0}, 63.0, 0.0, -2.0, 0.0},
    {{1, 0, 0, 0, 1}, 63.0, 0.1, -33.0, 0.0},
    {{-1, 0, 0, 0, 1}, -58.0, -0.1, 32.0, 0.0},
    {{-1, 0, 2, 2, 2}, -59.0, 0.0, 26.0, 0.0},
    {{1, 0, 2, 0, 1}, -51.0, 0.0, 27.0, 0.0},
    {{0, 0, 2, 2, 2}, -38.0, 0.0, 16.0, 0.0},
    {{2, 0, 0, 0, 0}, 29.0, 0.0, -1.0, 0.0},
    {{1, 0, 2, -2, 2}, 29.0, 0.0, -12.0, 0.0},
    {{2, 0, 2, 0, 2}, -31.0, 0.0, 13.0, 0.0},
    {{0, 0, 2, 0, 0}, 26.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 0, 1}, 21.0, 0.0, -10.0, 0.0},
    {{-1, 0, 0, 2, 1}, 16.0, 0.0, -8.0, 0.0},
    {{1, 0, 0, -2, 1}, -13.0, 0.0, 7.0, 0.0},
    {{-1, 0, 2, 2, 1}, -10.0, 0.0, 5.0, 0.0},
    {{1, 1, 0, -2, 0}, -7.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, 0, 2}, 7.0, 0.0, -3.0, 0.0},
    {{0, -1, 2, 0, 2}, -7.0, 0.0, 3.0, 0.0},
    {{1, 0, 2, 2, 2}, -8.0, 0.0, 3.0, 0.0},
    {{1, 0, 0, 2, 0}, 6.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, -2, 2}, 6.0, 0.0, -3.0, 0.0},
    {{0, 0, 0, 2, 1}, -6.0, 0.0, 3.0, 0.0},
    {{0, 0, 2, 2, 1}, -7.0, 0.0, 3.0, 0.0},
    {{1, 0, 2, -2, 1}, 6.0, 0.0, -3.0, 0.0},
    {{0, 0, 0, -2, 1}, -5.0, 0.0, 3.0, 0.0},
    {{1, -1, 0, 0, 0}, 5.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, 0, 1}, -5.0, 0.0, 3.0, 0.0},
    {{0, 1, 0, -2, 0}, -4.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, 0, 0}, 4.0, 0.0, 0.0, 0.0},
    {{0, 0, 0, 1, 0}, -4.0, 0.0, 0.0, 0.0},
    {{1, 1, 0, 0, 0}, -3.0, 0.0, 0.0, 0.0},
    {{1, 0, 2, 0, 0}, 3.0, 0.0, 0.0, 0.0},
    {{1, -1, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{-1, -1, 2, 2, 2}, -3.0, 0.0, 1.0, 0.0},
    {{-2, 0, 0, 0, 1}, -2.0, 0.0, 1.0, 0.0},
    {{3, 0, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{0, -1, 2, 2, 2}, -3.0, 0.0, 1.0, 0.0},
    {{1, 1, 2, 0, 2}, 2.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, -2, 1}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, 0, 0, 1}, 2.0, 0.0, -1.0, 0.0},
    {{1, 0, 0, 0, 2}, -2.0, 0.0, 1.0, 0.0},
    {{3, 0, 0, 0, 0}, 2.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 1, 2}, 2.0, 0.0, -1.0, 0.0},
    {{-1, 0, 0, 0, 2}, 1.0, 0.0, -1.0, 0.0},
    {{1, 0, 0, -4, 0}, -1.0, 0.0, 0.0, 0.0},
    {{-2, 0, 2, 2, 2}, 1.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 4, 2}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, 0, -4, 0}, -1.0, 0.0, 0.0, 0.0},
    {{1, 1, 2, -2, 2}, 1.0, 0.0, -1.0, 0.0},
    {{1, 0, 2, 2, 1}, -1.0, 0.0, 1.0, 0.0},
    {{-2, 0, 2, 4, 2}, -1.0, 0.0, 1.0, 0.0},
    {{-1, 0, 4, 0, 2}, 1.0, 0.0, 0.0, 0.0},
    {{1, -1, 0, -2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, -2, 1}, 1.0, 0.0, -1.0, 0.0},
    {{2, 0, 2, 2, 2}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, 0, 2, 1}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 4, -2, 2}, 1.0, 0.0, 0.0, 0.0},
    {{3, 0, 2, -2, 2}, 1.0, 0.0, 0.0, 0.0},
    {{1, 0, 2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, 0, 1}, 1.0, 0.0, 0.0, 0.0},
    {{-1, -1, 0, 2, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, -2, 0, 1}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, -1, 2}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, -1, 2, 0, 1}, -1.0, 0.0, 0.0, 0.0},
    {{1, 1, 0, -2, 1}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{2, 0, 0, 2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 4, 2}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 1, 0}, 1.0, 0.0, 0.0, 0.0},
};

// One sine and one cosine per term, summed in extended precision, from
// the given fundamental arguments.
void direct_series(double t, const double args[5], double *lon, double *obl) {
    long double sl = 0.0L, so = 0.0L;
    for (const PublishedTerm &term : IAU1980) {
        long double arg = 0.0L;
        for (int j = 0; j < 5; ++j) arg += term.mult[j] * (long double)args[j];
        sl += (term.lon + term.lon_rate * (long double)t) * sinl(arg);
        so += (term.obl + term.obl_rate * (long double)t) * cosl(arg);
    }
    *lon = (double)(sl / 10000.0L);
    *obl = (double)(so / 10000.0L);
}

}  // namespace

TEST(FundArgs, ConstantTermsAtJ2000AndReductionIntoOneTurn) {
    double a[5];
    fund_args(0.0, a);
    const double at_epoch[5] = {2.3555483935439407, 6.240035939326023, 1.6279019339719611,
                                5.198469513579922, 2.1824386243609943};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], at_epoch[i]) << i;

    // One century before J2000 the raw polynomials are large and negative
    // for all but Omega.
    fund_args(-1.0, a);
    const double back[5] = {5.17, 6.26, 0.196, 6.12, 4.52};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(a[i], back[i], 0.01) << i;

    for (double t = -40.0; t <= 40.0; t += 0.0137) {
        fund_args(t, a);
        for (int i = 0; i < 5; ++i) {
            EXPECT_GE(a[i], 0.0) << t;
            EXPECT_LT(a[i], TWOPI) << t;
        }
    }
}

TEST(NutationAngles, ReturnsTheFundamentalArgumentsOfFundArgs) {
    for (double t : {-2.0, -0.3, 0.0, 0.71, 2.0}) {
        double lon, obl, a[5], b[5];
        EXPECT_EQ(nutation_angles(t, &lon, &obl, a), 0);
        fund_args(t, b);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], b[i]);
    }
}

// The step-table recurrences and the reordered tables against one sine and
// cosine per published term, at the same fundamental arguments.  Measured
// over the grid: at most 7.1e-15" in longitude and 3.6e-15" in obliquity,
// two and one ulps of a 17" result.
TEST(NutationAngles, MatchesDirectEvaluationOfThePublishedTerms) {
    double worst_lon = 0.0, worst_obl = 0.0;
    for (int i = 0; i < GRID; ++i) {
        const double t = (grid_date(i) - T0) / 36525.0;
        double lon, obl, a[5], ref_lon, ref_obl;
        nutation_angles(t, &lon, &obl, a);
        direct_series(t, a, &ref_lon, &ref_obl);
        worst_lon = std::fmax(worst_lon, std::fabs(lon - ref_lon));
        worst_obl = std::fmax(worst_obl, std::fabs(obl - ref_obl));
    }
    EXPECT_LE(worst_lon, 1.0e-14);
    EXPECT_LE(worst_obl, 5.0e-15);
}

#ifdef VELKAR_HAVE_ERFA
// ERFA evaluates the same series term by term, with the fundamental
// arguments in arcseconds and whole revolutions separated.  Measured over
// 1800-2200: at most 1.9e-11" in longitude and 8.9e-12" in obliquity on
// this grid (2.3e-11" and 1.1e-11" on a grid ten times as dense), from the
// rounding of the radian polynomials, whose arguments grow to 1.7e4 rad.
TEST(NutationAngles, AgreesWithErfaNut80) {
    double worst_lon = 0.0, worst_obl = 0.0;
    for (int i = 0; i < GRID; ++i) {
        const double jd = grid_date(i);
        double lon, obl, a[5], dpsi, deps;
        nutation_angles((jd - T0) / 36525.0, &lon, &obl, a);
        eraNut80(jd, 0.0, &dpsi, &deps);
        worst_lon = std::fmax(worst_lon, std::fabs(lon - dpsi * ERFA_DR2AS));
        worst_obl = std::fmax(worst_obl, std::fabs(obl - deps * ERFA_DR2AS));
    }
    EXPECT_LE(worst_lon, 3.0e-11);
    EXPECT_LE(worst_obl, 1.5e-11);
}
#endif

// The Earth's tilt (obliquity, equation of the equinoxes, nutation with the
// celestial-pole offsets), its one-date cache, and the nutation rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "date_grid.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

using namespace velkar::test;

namespace {

struct Tilt {
    double mean_obliq, true_obliq, eq_eq, nut_lon, nut_obl;
};

// Exits 0 when the first call of the process, at date 0.0, evaluated the
// series.
void first_call_at_date_zero() {
    Tilt r;
    earthtilt(0.0, &r.mean_obliq, &r.true_obliq, &r.eq_eq, &r.nut_lon, &r.nut_obl);
    double lon, obl, a[5];
    nutation_angles((0.0 - T0) / 36525.0, &lon, &obl, a);
    std::exit(r.nut_lon == lon && r.nut_obl == obl && lon != 0.0 ? 0 : 1);
}

Tilt tilt(double tdb) {
    Tilt r;
    earthtilt(tdb, &r.mean_obliq, &r.true_obliq, &r.eq_eq, &r.nut_lon, &r.nut_obl);
    return r;
}

// The series itself at a date, without the cache and the offsets.
void series(double tdb, double *lon, double *obl) {
    double a[5];
    nutation_angles((tdb - T0) / 36525.0, lon, obl, a);
}

// Each test starts from zero offsets and a cache filled far from any date
// used below, whatever ran before it in the same process.
class EarthTilt : public ::testing::Test {
   protected:
    void SetUp() override {
        cel_pole(0.0, 0.0);
        tilt(1000.5);
    }
    void TearDown() override { cel_pole(0.0, 0.0); }
};

}  // namespace

TEST_F(EarthTilt, ValuesAtJ2000) {
    const Tilt r = tilt(T0);
    EXPECT_EQ(r.mean_obliq, 84381.448 / 3600.0);
    EXPECT_NEAR(r.nut_lon, -13.9, 0.05);
    EXPECT_NEAR(r.nut_obl, -5.77, 0.005);
    EXPECT_EQ(r.true_obliq, (84381.448 + r.nut_obl) / 3600.0);
    EXPECT_NEAR(r.eq_eq, -0.851, 0.001);
    double lon, obl;
    series(T0, &lon, &obl);
    EXPECT_EQ(r.nut_lon, lon);
    EXPECT_EQ(r.nut_obl, obl);
}

// The offsets are added outside the cache: they act on the next call even
// at the date just served from the cache.
TEST_F(EarthTilt, CelestialPoleOffsetsApplyOnTheNextCallAtAnyDate) {
    const Tilt base = tilt(T0);
    cel_pole(0.1, -0.05);
    const Tilt off = tilt(T0);
    EXPECT_EQ(off.nut_lon, base.nut_lon + 0.1);
    EXPECT_EQ(off.nut_obl, base.nut_obl + -0.05);
    EXPECT_EQ(off.mean_obliq, base.mean_obliq);
    EXPECT_EQ(off.true_obliq, (84381.448 + (base.nut_obl + -0.05)) / 3600.0);
    EXPECT_NEAR(off.eq_eq - base.eq_eq, 0.1 * std::cos(base.mean_obliq * DEG2RAD) / 15.0, 1e-15);
    cel_pole(0.0, 0.0);
    const Tilt again = tilt(T0);
    EXPECT_EQ(again.nut_lon, base.nut_lon);
    EXPECT_EQ(again.eq_eq, base.eq_eq);
}

TEST_F(EarthTilt, CacheAnswersWithinOneMicrodayOfTheEvaluatedDate) {
    const double d = T0 + 123.25;
    const Tilt first = tilt(d);
    double lon, obl;

    // 0.9e-6 day later: the cached series answers.
    const Tilt near = tilt(d + 0.9e-6);
    EXPECT_EQ(near.nut_lon, first.nut_lon);
    EXPECT_EQ(near.nut_obl, first.nut_obl);
    series(d + 0.9e-6, &lon, &obl);
    EXPECT_NE(near.nut_lon, lon);  // (the series does move in 0.9e-6 day)

    // 2e-6 day from the evaluated date: refreshed.
    const Tilt far = tilt(d + 2e-6);
    series(d + 2e-6, &lon, &obl);
    EXPECT_EQ(far.nut_lon, lon);
    EXPECT_EQ(far.nut_obl, obl);
}

// A host that asks at a steady rate finer than 1e-6 day (a control loop at
// 12 Hz or more) must not be served a series that drifts ever further from
// its date: the cache is keyed on the date the series was evaluated at,
// so every answer is the series of a date within 1e-6 day.  The nutation
// moves by less than 0.2"/day, so that answer lies within 2e-7" of the
// series at the date itself; a cache that followed every call would be
// 0.018 day, about 1e-3", stale here.
TEST_F(EarthTilt, ARunOfCloseCallsNeverDriftsFromItsDate) {
    double d = T0 + 4000.0;
    Tilt r = tilt(d);
    for (int i = 0; i < 20000; ++i) {
        d += 0.9e-6;
        r = tilt(d);
    }
    double lon, obl;
    series(d, &lon, &obl);
    EXPECT_NEAR(r.nut_lon, lon, 2e-7);
    EXPECT_NEAR(r.nut_obl, obl, 2e-7);
}

// A date that is not a number yields not-a-number nutation, and leaves no
// cache that a later, valid date would reuse.
TEST_F(EarthTilt, NotANumberDateIsNotServedFromTheCacheNorPoisonsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tilt(T0);
    const Tilt bad = tilt(nan);
    EXPECT_TRUE(std::isnan(bad.nut_lon));
    EXPECT_TRUE(std::isnan(bad.eq_eq));
    const Tilt good = tilt(T0 + 10.0);
    double lon, obl;
    series(T0 + 10.0, &lon, &obl);
    EXPECT_EQ(good.nut_lon, lon);
    EXPECT_EQ(good.nut_obl, obl);
}

// The first call after the library is loaded evaluates the series even at
// date 0.0 (the cache's initial date); checked in a freshly started copy
// of this program.
TEST(EarthTiltFreshProcess, FirstCallEvaluatesTheSeriesEvenAtDateZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(first_call_at_date_zero(), ::testing::ExitedWithCode(0), "");
}

#ifdef VELKAR_HAVE_ERFA
// Mean obliquity against ERFA's IAU 1980 obliquity, and the equation of the
// equinoxes against ERFA's IAU 1994 expression.  The polynomials are the
// same; the formulations differ in that the obliquity here passes through
// degrees, the equation of the equinoxes takes cos of that degree value and
// the node Omega reduced by whole turns of radians (ERFA: arcseconds with
// whole revolutions split off), and the nutation is the step-table sum.
// Measured over 1800-2200 on this grid: mean and true obliquity at most
// 2.9e-11" (two ulps of 84381"), equation of the equinoxes at most
// 1.17e-12 s (1.43e-12 s on a grid ten times as dense), nutation 1.9e-11"
// and 8.9e-12".  With celestial-pole offsets set, the nutation and the
// true obliquity move by the offsets and the equation of the equinoxes by
// dpsi cos(eps0) / 15, and the same differences hold against ERFA plus
// the offsets.
TEST_F(EarthTilt, AgreesWithErfaObl80AndEqeq94WithAndWithoutOffsets) {
    const double offsets[2][2] = {{0.0, 0.0}, {-0.052, 0.0067}};
    for (const auto &offs : offsets) {
        cel_pole(offs[0], offs[1]);
        double worst_obl = 0.0, worst_true = 0.0, worst_eqeq = 0.0;
        double worst_lon = 0.0, worst_nobl = 0.0;
        for (int i = 0; i < GRID; ++i) {
            const double jd = grid_date(i);
            const Tilt r = tilt(jd);
            const double eps0 = eraObl80(jd, 0.0);
            double dpsi, deps;
            eraNut80(jd, 0.0, &dpsi, &deps);
            const double eqeq =
                eraEqeq94(jd, 0.0) * ERFA_DR2AS / 15.0 + offs[0] * std::cos(eps0) / 15.0;
            worst_obl = std::fmax(worst_obl, std::fabs(r.mean_obliq * 3600.0 - eps0 * ERFA_DR2AS));
            worst_true = std::fmax(worst_true, std::fabs(r.true_obliq * 3600.0 -
                                                         ((eps0 + deps) * ERFA_DR2AS + offs[1])));
            worst_eqeq = std::fmax(worst_eqeq, std::fabs(r.eq_eq - eqeq));
            worst_lon = std::fmax(worst_lon, std::fabs(r.nut_lon - (dpsi * ERFA_DR2AS + offs[0])));
            worst_nobl =
                std::fmax(worst_nobl, std::fabs(r.nut_obl - (deps * ERFA_DR2AS + offs[1])));
        }
        EXPECT_LE(worst_obl, 4e-11);
        EXPECT_LE(worst_true, 4e-11);
        EXPECT_LE(worst_eqeq, 2e-12);
        EXPECT_LE(worst_lon, 3e-11);
        EXPECT_LE(worst_nobl, 1.5e-11);
    }
}

// The nutation rotation against ERFA's IAU 1980 nutation matrix (mean to
// true) and its transpose (true to mean).  Measured over 1800-2200: at
// most 2.2e-16 per element of the rotated unit vectors (one ulp of the
// diagonal elements, which lie just below 1).
TEST_F(EarthTilt, NutateAgreesWithErfaNutm80BothWays) {
    double worst = 0.0;
    for (int i = 0; i < GRID; i += 4) {
        const double jd = grid_date(i);
        double n[3][3];
        eraNutm80(jd, 0.0, n);
        for (int k = 0; k < 3; ++k) {
            double v[3] = {0.0, 0.0, 0.0};
            v[k] = 1.0;
            double out[3], ref[3];
            nutate(jd, FN0, v, out);
            eraRxp(n, v, ref);
            for (int j = 0; j < 3; ++j) worst = std::fmax(worst, std::fabs(out[j] - ref[j]));
            nutate(jd, FN1, v, out);
            eraTrxp(n, v, ref);
            for (int j = 0; j < 3; ++j) worst = std::fmax(worst, std::fabs(out[j] - ref[j]));
        }
    }
    EXPECT_LE(worst, 3e-16);
}
#endif

TEST_F(EarthTilt, NutateRoundTripDirectionFlagAndSameArray) {
    const double v[3] = {0.3, -0.8, 0.52};
    double true_eq[3], back[3];
    nutate(T0 + 777.7, FN0, v, true_eq);
    nutate(T0 + 777.7, FN1, true_eq, back);
    // Measured: 2.2e-16, two ulps of the component 0.8.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[j], v[j], 3e-16);

    const double x[3] = {1.0, 0.0, 0.0};
    double out[3];
    nutate(T0, FN0, x, out);
    EXPECT_NEAR(out[0], 1.0 - 2.28e-09, 0.01e-09);
    EXPECT_NEAR(out[1], -6.19e-05, 0.01e-05);
    EXPECT_NEAR(out[2], -2.68e-05, 0.01e-05);

    // Every direction other than 0 is true to mean.
    double to_mean[3];
    nutate(T0 + 777.7, FN1, v, to_mean);
    for (short dir : {2, -1}) {
        double o[3];
        EXPECT_EQ(nutate(T0 + 777.7, dir, v, o), 0);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(o[j], to_mean[j]);
    }

    // The input is read before the output is written.
    double same[3] = {v[0], v[1], v[2]};
    nutate(T0 + 777.7, FN1, same, same);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same[j], to_mean[j]);
}

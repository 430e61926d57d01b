// TDB - TT, Greenwich sidereal time and the calendar, against ERFA and
// against the values that follow from the definitions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "date_grid.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

using namespace velkar::test;

namespace {

#ifdef VELKAR_HAVE_ERFA
// Difference of two times of day in seconds, taken across midnight.
double wrapped_seconds(double a, double b) {
    double d = a - b;
    if (d > 43200.0) d -= 86400.0;
    if (d < -43200.0) d += 86400.0;
    return d;
}
#endif

}  // namespace

TEST(Tdb2Tdt, ValuesAtJ2000AndThreeCenturiesBefore) {
    double tt, dt;
    tdb2tdt(T0, &tt, &dt);
    EXPECT_NEAR(dt, -9.20e-05, 0.01e-05);
    EXPECT_EQ(tt, T0 - dt / 86400.0);
    EXPECT_GT(tt, T0);

    // The mean angles are negative here and stay so after the reduction.
    tdb2tdt(T0 - 3.0 * 36525.0, &tt, &dt);
    EXPECT_NEAR(dt, 8.91e-06, 0.01e-06);
}

TEST(Tdb2Tdt, StaysWithinItsAmplitude) {
    for (int i = 0; i < GRID; ++i) {
        double tt, dt;
        tdb2tdt(grid_date(i), &tt, &dt);
        EXPECT_LE(std::fabs(dt), 0.001658 + 2.073e-05);
    }
}

#ifdef VELKAR_HAVE_ERFA
// The two-term series against ERFA's full TDB - TT series at the
// geocentre.  Measured over 1800-2200: at most 2.12e-05 s on this grid
// (2.16e-05 s on a grid ten times as dense), the truncation
// of the short series (its largest omitted terms are of order 2e-05 s).
TEST(Tdb2Tdt, AgreesWithErfaDtdbToTheSizeOfTheOmittedTerms) {
    double worst = 0.0;
    for (int i = 0; i < GRID; ++i) {
        const double jd = grid_date(i);
        double tt, dt;
        tdb2tdt(jd, &tt, &dt);
        worst = std::fmax(worst, std::fabs(dt - eraDtdb(jd, 0.0, 0.5, 0.0, 0.0, 0.0)));
    }
    EXPECT_LE(worst, 2.5e-05);
}
#endif

TEST(SiderealTime, ReductionSplitAndEquationOfTheEquinoxes) {
    double h;
    sidereal_time(T0, 0.0, 0.0, &h);
    EXPECT_EQ(h, 67310.54841 / 3600.0);

    // One day before J2000 the raw sum is about -5.37 h.
    sidereal_time(T0 - 1.0, 0.0, 0.0, &h);
    EXPECT_NEAR(h, 24.0 - 5.37, 0.01);

    double whole, split;
    sidereal_time(T0 + 0.25, 0.0, 0.0, &whole);
    sidereal_time(T0, 0.25, 0.0, &split);
    EXPECT_NEAR(whole, 0.714, 0.001);
    EXPECT_NEAR(whole, split, 1e-12);

    double with_eqeq;
    sidereal_time(T0 + 0.25, 0.0, 1.0, &with_eqeq);
    EXPECT_NEAR(with_eqeq - whole, 1.0 / 3600.0, 1e-12);
}

// Every finite input gives an hour in [0, 24): a sum that rounds to 24
// after the reduction, remote dates and a series that overflows.
TEST(SiderealTime, EveryFiniteInputIsInsideTheDay) {
    struct Case {
        double hi, lo, eqeq;
    } cases[] = {
        {T0, -1e-18, -67310.54841},  // raw sum a hair below 0: h + 24 rounds to 24
        {T0, 0.0, -67310.54841},    {1e300, 0.0, 0.0}, {-1e300, 0.0, 0.0},
        {1e20, 0.0, 0.0},           {-3e15, 0.5, 0.0}, {T0, 1e150, 0.0},
        {T0, 0.0, 1e300},           {T0, 0.0, -1e300}, {DBL_MAX, -DBL_MAX, DBL_MAX},
    };
    for (const Case &c : cases) {
        double h = -1.0;
        sidereal_time(c.hi, c.lo, c.eqeq, &h);
        EXPECT_GE(h, 0.0) << c.hi << " " << c.lo << " " << c.eqeq;
        EXPECT_LT(h, 24.0) << c.hi << " " << c.lo << " " << c.eqeq;
    }
    double h;
    sidereal_time(NAN, 0.0, 0.0, &h);
    EXPECT_TRUE(std::isnan(h));
}

#ifdef VELKAR_HAVE_ERFA
// Mean sidereal time against ERFA's GMST 1982 (which works with the
// fraction of the day apart).  The sum here carries 3.2e9 s per century of
// the date's high part, so its last bit is about 1e-6 s: measured over
// 1800-2200 on this grid, at most 1.43e-06 s with the whole date in jd_high
// and 1.14e-06 s with the date split into day and fraction (1.60e-06 s and
// 1.29e-06 s on a grid ten times as dense).
TEST(SiderealTime, MeanSiderealTimeAgreesWithErfaGmst82) {
    double worst_whole = 0.0, worst_split = 0.0;
    for (int i = 0; i < GRID; ++i) {
        const double jd = grid_date(i);
        double h;
        sidereal_time(jd, 0.0, 0.0, &h);
        ASSERT_GE(h, 0.0);
        ASSERT_LT(h, 24.0);
        worst_whole = std::fmax(
            worst_whole,
            std::fabs(wrapped_seconds(h * 3600.0, eraGmst82(jd, 0.0) * ERFA_DR2AS / 15.0)));

        const double day = std::floor(jd) + 0.5;
        const double frac = jd - day + 0.3183;
        sidereal_time(day, frac, 0.0, &h);
        worst_split = std::fmax(
            worst_split,
            std::fabs(wrapped_seconds(h * 3600.0, eraGmst82(day, frac) * ERFA_DR2AS / 15.0)));
    }
    EXPECT_LE(worst_whole, 2.0e-06);
    EXPECT_LE(worst_split, 2.0e-06);
}

// julian_date and cal_date against ERFA's calendar routines, a few days of
// every month from 1800 to 2200, and random Julian dates of that span.
// Both take the hour from the same exact fraction of the Julian date:
// measured identical, day and hour, over two million random dates.
TEST(Calendar, AgreesWithErfaCal2jdAndJd2cal) {
    for (int year = 1800; year <= 2200; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 28; day += 9) {
                double mjd0, mjd;
                ASSERT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0);
                EXPECT_EQ(julian_date(year, month, day, 0.0), mjd0 + mjd);

                const double hour = std::fmod((year * 31 + month * 7 + day) * 0.7317, 24.0);
                const double jd = julian_date(year, month, day, hour);
                EXPECT_EQ(jd, mjd0 + mjd + hour / 24.0);

                short y, m, d;
                double h;
                cal_date(jd, &y, &m, &d, &h);
                int ey, em, ed;
                double fd;
                ASSERT_EQ(eraJd2cal(jd, 0.0, &ey, &em, &ed, &fd), 0);
                EXPECT_EQ(y, ey);
                EXPECT_EQ(m, em);
                EXPECT_EQ(d, ed);
                EXPECT_EQ(h, 24.0 * fd);
            }
        }
    }
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> span(JD_1800, JD_2200);
    for (int i = 0; i < 20000; ++i) {
        const double jd = span(gen);
        short y, m, d;
        double h;
        cal_date(jd, &y, &m, &d, &h);
        int ey, em, ed;
        double fd;
        ASSERT_EQ(eraJd2cal(jd, 0.0, &ey, &em, &ed, &fd), 0);
        ASSERT_EQ(y, ey);
        ASSERT_EQ(m, em);
        ASSERT_EQ(d, ed);
        ASSERT_EQ(h, 24.0 * fd) << jd;
    }
}
#endif

// Vectors, space motion and the calendar.
#include <gtest/gtest.h>

#include <cmath>

#include "velkar.h"

namespace {

// Status 1 marks the zero vector and 2 a vector along the z axis, where right ascension has no
// meaning and is returned as 0; other directions give 0.
TEST(Vector2Radec, StatusesAndRanges) {
    struct Case {
        double v[3];
        short status;
        double ra, dec;
    } cases[] = {
        {{0, 0, 0}, 1, 0.0, 0.0},
        {{0, 0, -5}, 2, 0.0, -90.0},
        {{0, 0, 3}, 2, 0.0, 90.0},
        {{1, 0, 1}, 0, 0.0, 45.0},
        {{0, 2, 0}, 0, 6.0, 0.0},
        {{-1, 0, 0}, 0, 12.0, 0.0},
    };
    for (const auto &c : cases) {
        // Starting from -1, a value outside every expected result, shows that both outputs are
        // written even when the status is not 0.
        double ra = -1, dec = -1;
        EXPECT_EQ(vector2radec(c.v, &ra, &dec), c.status);
        EXPECT_NEAR(ra, c.ra, 1e-14);
        EXPECT_NEAR(dec, c.dec, 1e-13);
    }
    // Just below the x axis: right ascension just below 24 hours.
    const double v[3] = {1, -1e-9, 0};
    double ra, dec;
    EXPECT_EQ(vector2radec(v, &ra, &dec), 0);
    EXPECT_LT(ra, 24.0);
    // The angle below the axis is 1e-9 rad, and 12/pi hours per radian makes it about 3.8e-9 h
    // short of 24.
    EXPECT_NEAR(24.0 - ra, 1e-9 * 12.0 / M_PI, 1e-15);
}

// The declinations stop short of the poles, where the right ascension could not be recovered from
// the vector.
TEST(Radec2Vector, RoundTripsWithVector2Radec) {
    for (double ra : {0.0, 3.7, 12.0, 23.99}) {
        for (double dec : {-89.0, -30.5, 0.0, 45.0, 89.9}) {
            double v[3], r, d;
            radec2vector(ra, dec, 2.5, v);
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2.5, 1e-15);
            vector2radec(v, &r, &d);
            EXPECT_NEAR(r, ra, 1e-12);
            EXPECT_NEAR(d, dec, 1e-12);
        }
    }
}

TEST(Starvectors, SpaceMotionOfACatalogEntry) {
    // A star on the x axis: proper motions are perpendicular components,
    // radial velocity along the line of sight.
    cat_entry s;
    make_cat_entry("T", "t", 1, 0.0, 0.0, 1.0, 2.0, 0.5, 10.0, &s);
    double p[3], v[3];
    starvectors(&s, p, v);
    // Distance in AU is the arcseconds in a radian over the parallax in arcseconds: 206265 / 0.5,
    // about 412530 AU.
    const double r = RAD2SEC / 0.5;
    EXPECT_DOUBLE_EQ(p[0], r);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 0.0);
    // Dividing arcseconds per century by 36525 days and by the parallax gives AU/day; the factor
    // 15 below turns seconds of time into arcseconds.
    const double f = 36525.0 * 0.5;
    EXPECT_DOUBLE_EQ(v[0], 86400.0 * 10.0 / KMAU);
    EXPECT_DOUBLE_EQ(v[1], 15.0 * 1.0 / f);
    EXPECT_DOUBLE_EQ(v[2], 2.0 / f);
}

// Parallaxes of 0 and -3 must give exactly the vectors of 1e-7, so the distance stays finite, at
// about 2.06e12 AU.
TEST(Starvectors, NonPositiveParallaxUsesTheSubstitute) {
    cat_entry a, b, c;
    make_cat_entry("T", "t", 1, 5.5, -20.0, 0.3, -0.7, 0.0, 12.0, &a);
    make_cat_entry("T", "t", 1, 5.5, -20.0, 0.3, -0.7, -3.0, 12.0, &b);
    make_cat_entry("T", "t", 1, 5.5, -20.0, 0.3, -0.7, 1e-7, 12.0, &c);
    double pa[3], va[3], pb[3], vb[3], pc[3], vc[3];
    starvectors(&a, pa, va);
    starvectors(&b, pb, vb);
    starvectors(&c, pc, vc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pa[i], pc[i]);
        EXPECT_EQ(pb[i], pc[i]);
        EXPECT_EQ(va[i], vc[i]);
        EXPECT_EQ(vb[i], vc[i]);
    }
    EXPECT_NEAR(std::sqrt(pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2]), 2.0626480624709636e12,
                1e-3);
}

TEST(ProperMotion, MovesInPlace) {
    double p[3] = {1, 2, 3};
    const double v[3] = {0.5, -1, 0.25};
    // The position array is both input and output; over 4 days x becomes 1 + 0.5 * 4 = 3.
    proper_motion(100.0, p, v, 104.0, p);
    EXPECT_EQ(p[0], 3.0);
    EXPECT_EQ(p[1], -2.0);
    EXPECT_EQ(p[2], 4.0);
}

TEST(Calendar, KnownDatesAndCarries) {
    EXPECT_EQ(julian_date(2000, 1, 1, 12.0), 2451545.0);
    short y, m, d;
    double h;
    cal_date(2451545.0, &y, &m, &d, &h);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 12.0);

    // The proleptic Gregorian calendar runs through the reform month: 4 and
    // 15 October 1582 are eleven days apart.
    EXPECT_EQ(julian_date(1582, 10, 15, 0.0) - julian_date(1582, 10, 4, 0.0), 11.0);

    // Out-of-range fields carry over.
    EXPECT_EQ(julian_date(2000, 2, 30, 0.0), julian_date(2000, 3, 1, 0.0));
    EXPECT_EQ(julian_date(1999, 13, 1, 0.0), julian_date(2000, 1, 1, 0.0));
    EXPECT_EQ(julian_date(2000, 0, 1, 0.0), julian_date(1999, 12, 1, 0.0));
}

TEST(Calendar, DateZeroAndNegativeFraction) {
    short y, m, d, y1, m1, d1;
    double h, h1;
    cal_date(0.0, &y, &m, &d, &h);
    EXPECT_EQ(h, 12.0);
    EXPECT_EQ(julian_date(y, m, d, 0.0), -0.5);
    // For x < 0 the truncation toward zero leaves a negative fraction.
    cal_date(-1.0, &y1, &m1, &d1, &h1);
    // The date stays that of day 0, whose midnight is -0.5; -12 hours from there gives -1.0 again.
    EXPECT_EQ(y1, y);
    EXPECT_EQ(m1, m);
    EXPECT_EQ(d1, d);
    EXPECT_EQ(h1, -12.0);
}

TEST(Calendar, RoundTripOverTheShortYearRange) {
    // The quarter day in the step makes the hour cycle through 12, 18, 0 and 6; the upper limit
    // falls near year 30900, within a short.
    for (double jd = 0.0; jd < 13000000.0; jd += 9973.25) {
        short y, m, d;
        double h;
        cal_date(jd, &y, &m, &d, &h);
        EXPECT_NEAR(julian_date(y, m, d, h), jd, 1e-8) << jd;
    }
}

// No result is compared, since such dates fit no short year; the calls only have to return.
TEST(Calendar, HugeDatesStayDefined) {
    short y, m, d;
    double h;
    cal_date(1e300, &y, &m, &d, &h);
    cal_date(-1e300, &y, &m, &d, &h);
    cal_date(NAN, &y, &m, &d, &h);
    SUCCEED();
}

}  // namespace

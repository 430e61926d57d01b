// Vectors, space motion and the calendar.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "velkar.h"

namespace {

TEST(Vector2Radec, StatusesAndRanges) {
    struct Case {
        double v[3];
        short status;
        double ra, dec;
    } cases[] = {
        {{0, 0, 0}, 1, 0.0, 0.0},  {{0, 0, -5}, 2, 0.0, -90.0}, {{0, 0, 3}, 2, 0.0, 90.0},
        {{1, 0, 1}, 0, 0.0, 45.0}, {{0, 2, 0}, 0, 6.0, 0.0},    {{-1, 0, 0}, 0, 12.0, 0.0},
    };
    for (const auto &c : cases) {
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
    EXPECT_NEAR(24.0 - ra, 1e-9 * 12.0 / M_PI, 1e-15);
}

// Vectors whose squares overflow or underflow: the direction is that of a
// vector of ordinary size pointing the same way.
TEST(Vector2Radec, HugeAndTinyVectorsKeepTheirDirection) {
    const double big = 1e200, tiny = 1e-200, mx = DBL_MAX;
    struct Case {
        double v[3];
        double ordinary[3];  // the same direction, ordinary size
    } cases[] = {
        {{big, 0, big}, {1, 0, 1}},
        {{tiny, 0, tiny}, {1, 0, 1}},
        {{3 * big, -4 * big, 5 * big}, {3, -4, 5}},
        {{-3 * tiny, 4 * tiny, -5 * tiny}, {-3, 4, -5}},
        {{mx, mx, mx}, {1, 1, 1}},
        {{5e-324, 5e-324, 5e-324}, {1, 1, 1}},
        {{mx, 0, tiny}, {1, 0, 0}},
        {{1e-170, 1e-170, 1.0}, {1e-170, 1e-170, 1.0}},  // near the pole, not on it
    };
    for (const Case &c : cases) {
        double ra, dec, want_ra, want_dec;
        EXPECT_EQ(vector2radec(c.v, &ra, &dec), 0) << c.v[0];
        const double o[3] = {c.ordinary[0], c.ordinary[1], c.ordinary[2]};
        const double p = std::hypot(o[0], o[1]);
        want_ra = std::atan2(o[1], o[0]) * 12.0 / M_PI;
        if (want_ra < 0) want_ra += 24.0;
        want_dec = std::atan2(o[2], p) * 180.0 / M_PI;
        EXPECT_NEAR(ra, want_ra, 1e-13) << c.v[0];
        EXPECT_NEAR(dec, want_dec, 1e-13) << c.v[0];
    }
    // Ordinary vectors take the plain path, bit for bit.
    const double v[3] = {1.2345, -0.5432, 0.777};
    double ra, dec;
    vector2radec(v, &ra, &dec);
    EXPECT_EQ(dec,
              std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])) * 206264.80624709636 / 3600.0);
}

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
    const double r = RAD2SEC / 0.5;
    EXPECT_DOUBLE_EQ(p[0], r);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 0.0);
    const double f = 36525.0 * 0.5;
    EXPECT_DOUBLE_EQ(v[0], 86400.0 * 10.0 / KMAU);
    EXPECT_DOUBLE_EQ(v[1], 15.0 * 1.0 / f);
    EXPECT_DOUBLE_EQ(v[2], 2.0 / f);
}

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
    EXPECT_EQ(y1, y);
    EXPECT_EQ(m1, m);
    EXPECT_EQ(d1, d);
    EXPECT_EQ(h1, -12.0);
}

TEST(Calendar, RoundTripOverTheShortYearRange) {
    for (double jd = 0.0; jd < 13000000.0; jd += 9973.25) {
        short y, m, d;
        double h;
        cal_date(jd, &y, &m, &d, &h);
        EXPECT_NEAR(julian_date(y, m, d, h), jd, 1e-8) << jd;
    }
}

// Years beyond a short saturate to the first or last day a short year
// names; the last day of year 32767 itself is still given exactly.
TEST(Calendar, YearsBeyondAShortSaturate) {
    const double last = julian_date(32767, 12, 31, 0.0);
    struct Case {
        double jd;
        short y, m, d;
    } cases[] = {
        {last + 0.25, 32767, 12, 31}, {last + 1.0, 32767, 12, 31},  // 32768-01-01
        {1e8, 32767, 12, 31},                                       // year about 269000
        {1e300, 32767, 12, 31},       {-1e300, -32768, 1, 1},      {-1e8, -32768, 1, 1},
    };
    for (const Case &c : cases) {
        short y = 0, m = 0, d = 0;
        double h = -1;
        cal_date(c.jd, &y, &m, &d, &h);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(m, c.m) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
    }
    short y, m, d;
    double h;
    cal_date(NAN, &y, &m, &d, &h);
    EXPECT_TRUE(std::isnan(h));
}

}  // namespace

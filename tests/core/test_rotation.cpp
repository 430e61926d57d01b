// The rotating Earth: observer position and velocity, polar motion,
// rotation by the sidereal angle and the chain to J2000.0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace {

const double QUARTER_TURN_COS = std::cos(6.0 * 15.0 * DEG2RAD);

}  // namespace

TEST(Terra, EquatorAndPole) {
    site_info s{0.0, 0.0, 0.0, 10.0, 1010.0};
    double p[3], v[3];
    terra(&s, 0.0, p, v);
    EXPECT_EQ(p[0], EARTHRAD / KMAU);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_TRUE(std::signbit(v[0]));
    EXPECT_DOUBLE_EQ(v[1], OMEGA * EARTHRAD / KMAU * 86400.0);
    EXPECT_EQ(v[2], 0.0);

    s.latitude = 90.0;
    terra(&s, 7.0, p, v);
    EXPECT_NEAR(p[2] * KMAU, EARTHRAD * (1.0 - F), 1e-9);
    for (int j = 0; j < 3; ++j) EXPECT_LE(std::fabs(v[j]), 1e-19);
}

TEST(Terra, MidLatitudeSite) {
    const site_info s{45.0, -75.0, 1000.0, 0.0, 0.0};
    double p[3], v[3];
    terra(&s, 3.0, p, v);
    EXPECT_NEAR(p[0], 2.62e-05, 0.01e-05);
    EXPECT_NEAR(p[1], -1.51e-05, 0.01e-05);
    EXPECT_NEAR(p[2], 3.00e-05, 0.01e-05);
    EXPECT_NEAR(v[0], 9.51e-05, 0.01e-05);
    EXPECT_NEAR(v[1], 1.65e-04, 0.01e-04);
    EXPECT_EQ(v[2], 0.0);
}

#ifdef VELKAR_HAVE_ERFA
// Against ERFA's geodetic-to-geocentric conversion on the same ellipsoid
// (a = 6378.137 km, f = 0.00335281066474748), turned by the local sidereal
// angle; the velocity against the Earth's rotation rate times that
// position.  Sites from pole to pole, heights -0.4 to 8.6 km.  Measured: at
// most 6.1e-12 km in position (one part in 1e15) and 4.0e-11 km/day in
// velocity.
TEST(Terra, AgreesWithErfaGd2gce) {
    double worst_pos = 0.0, worst_vel = 0.0;
    for (int i = 0; i < 2000; ++i) {
        site_info s{-90.0 + 180.0 * i / 1999, -180.0 + std::fmod(i * 37.77, 360.0),
                    -400.0 + std::fmod(i * 123.4, 9000.0), 0.0, 0.0};
        const double st = std::fmod(i * 0.7311, 24.0);
        double p[3], v[3];
        terra(&s, st, p, v);

        double fixed[3], r[3][3], ref[3];
        ASSERT_EQ(eraGd2gce(6378.137, 0.00335281066474748, s.longitude * ERFA_DD2R,
                            s.latitude * ERFA_DD2R, s.height / 1000.0, fixed),
                  0);
        eraIr(r);
        eraRz(-st * 15.0 * ERFA_DD2R, r);
        eraRxp(r, fixed, ref);
        const double ref_vel[3] = {-OMEGA * 86400.0 * ref[1], OMEGA * 86400.0 * ref[0], 0.0};
        for (int j = 0; j < 3; ++j) {
            worst_pos = std::fmax(worst_pos, std::fabs(p[j] * KMAU - ref[j]));
            worst_vel = std::fmax(worst_vel, std::fabs(v[j] * KMAU - ref_vel[j]));
        }
    }
    EXPECT_LE(worst_pos, 1e-11);
    EXPECT_LE(worst_vel, 6e-11);
}
#endif

TEST(SpinWobble, QuarterTurnAndOneArcsecondOffsets) {
    const double x[3] = {1.0, 0.0, 0.0};
    double out[3];
    spin(6.0, x, out);
    EXPECT_EQ(out[0], QUARTER_TURN_COS);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 0.0);

    const double z[3] = {0.0, 0.0, 1.0};
    wobble(1.0, 0.0, z, out);
    EXPECT_EQ(out[0], -1.0 / RAD2SEC);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    wobble(0.0, 1.0, z, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0 / RAD2SEC);
    EXPECT_EQ(out[2], 1.0);

    // Input read before output written: the same array may serve for both.
    const double v[3] = {0.3, -0.4, 0.866};
    double ref[3], same[3] = {v[0], v[1], v[2]};
    spin(13.7, v, ref);
    spin(13.7, same, same);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same[j], ref[j]);
    double same2[3] = {v[0], v[1], v[2]};
    wobble(0.2, -0.3, v, ref);
    wobble(0.2, -0.3, same2, same2);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same2[j], ref[j]);
}

#ifdef VELKAR_HAVE_ERFA
// The first-order polar-motion rotation against ERFA's full one (with the
// TIO locator s' = 0), for offsets up to 1".  ERFA's matrix takes the
// frame of the rotation axis to the terrestrial frame; wobble goes the
// other way, so it is compared with the transpose.  The difference is of
// second order, up to (x^2 + y^2) / 2 = 2.4e-11 for 1" in both: measured at
// most 1.97e-11.
TEST(SpinWobble, WobbleAgreesWithErfaPom00ToSecondOrder) {
    double worst = 0.0;
    const double v[3] = {0.48, -0.6, 0.64};
    for (double x = -1.0; x <= 1.0; x += 0.125) {
        for (double y = -1.0; y <= 1.0; y += 0.125) {
            double w[3][3], ref[3], out[3], vv[3] = {v[0], v[1], v[2]};
            eraPom00(x * ERFA_DAS2R, y * ERFA_DAS2R, 0.0, w);
            eraTrxp(w, vv, ref);
            wobble(x, y, v, out);
            for (int j = 0; j < 3; ++j) worst = std::fmax(worst, std::fabs(out[j] - ref[j]));
        }
    }
    EXPECT_LE(worst, 2.5e-11);
}
#endif

TEST(Pnsw, ZeroStepsAreSkipped) {
    const double v[3] = {0.3, -0.4, 0.866};
    double out[3];
    pnsw(0.0, 0.0, 0.0, 0.0, v, out);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], v[j]);

    const double x[3] = {1.0, 0.0, 0.0};
    pnsw(0.0, 6.0, 0.1, 0.2, x, out);
    EXPECT_EQ(out[0], QUARTER_TURN_COS);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 0.1 / RAD2SEC);

    // A pole offset that is not a number is not zero: the step is taken.
    pnsw(0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, x, out);
    EXPECT_TRUE(std::isnan(out[2]));

    // Nutation true to mean at J2000 and a precession over a fraction of a
    // second.
    pnsw(T0, 0.0, 0.0, 0.0, x, out);
    EXPECT_NEAR(out[0], 1.0 - 2.28e-09, 0.01e-09);
    EXPECT_NEAR(out[1], 6.19e-05, 0.01e-05);
    EXPECT_NEAR(out[2], 2.69e-05, 0.01e-05);

    // The same array may serve for both.
    const double w[3] = {0.3, -0.4, 0.866};
    double same[3] = {w[0], w[1], w[2]};
    pnsw(T0 + 3000.3, 17.2, 0.05, -0.1, w, out);
    pnsw(T0 + 3000.3, 17.2, 0.05, -0.1, same, same);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same[j], out[j]);
}

#ifdef VELKAR_HAVE_ERFA
// The whole chain against ERFA's rotations at the same TDB date: polar
// motion (transposed full rotation, s' = 0), Earth rotation about z, the transposed
// IAU 1980 nutation matrix and the transposed IAU 1976 precession matrix.
// Pole offsets of 0.3" and -0.2" make the second-order polar-motion
// difference about 1e-12.  Measured over 1800-2200: at most 9.9e-13.
TEST(Pnsw, AgreesWithTheErfaChainOfRotations) {
    double worst = 0.0;
    const double xp = 0.3, yp = -0.2;
    for (int i = 0; i < 400; ++i) {
        const double tjd = 2378496.5 + 146097.0 * i / 399 + 0.37;
        const double gast = std::fmod(i * 1.618, 24.0);
        double tt, dt;
        tdb2tdt(tjd, &tt, &dt);
        const double tdb = tjd + dt / 86400.0;

        double w[3][3], n[3][3], p[3][3], r[3][3];
        eraPom00(xp * ERFA_DAS2R, yp * ERFA_DAS2R, 0.0, w);
        eraNutm80(tdb, 0.0, n);
        eraPmat76(tdb, 0.0, p);
        eraIr(r);
        eraRz(-gast * 15.0 * ERFA_DD2R, r);

        const double v[3] = {0.48, -0.6, 0.64};
        double a[3] = {v[0], v[1], v[2]}, b[3], out[3];
        eraTrxp(w, a, b);
        eraRxp(r, b, a);
        eraTrxp(n, a, b);
        eraTrxp(p, b, a);
        pnsw(tjd, gast, xp, yp, v, out);
        for (int j = 0; j < 3; ++j) worst = std::fmax(worst, std::fabs(out[j] - a[j]));
    }
    EXPECT_LE(worst, 1.5e-12);
}
#endif

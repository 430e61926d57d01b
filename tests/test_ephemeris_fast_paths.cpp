// The place computations reach the ephemeris through shorter paths that
// evaluate only what they use; every number and status they give must be
// the one of the full solarsystem requests they stand for, bit for bit.
// This program builds the evaluator unit itself to reach those paths.
#include "../src/jplint/jplint.cpp"

#include <gtest/gtest.h>

#include <cstring>

#include "synthetic_image.h"

namespace {

bool same_bits(const double *a, const double *b, int n) {
    return std::memcmp(a, b, sizeof(double) * n) == 0;
}

std::unique_ptr<JPLEphemType> mixed_image() {
    testimg::RowShape s[13];
    for (int r = 0; r < 11; ++r) s[r] = {7 + r % 5, 1 + r % 3};
    s[2] = {13, 2};  // Earth-Moon barycentre
    s[9] = {13, 4};  // Moon
    s[10] = {11, 2};
    return testimg::make_image(2451544.5, 32.0, 6, s, [](int rec, int row, int sub, int c, int k) {
        return (1.0 + 0.37 * rec + 0.11 * sub - 0.07 * c) * (row + 1) * 1e7 / ((k + 1) * (k + 1));
    });
}

TEST(EphemerisFastPaths, SameBitsAsTheFullRequests) {
    auto img = mixed_image();
    setJPLPtr(img.get());
    for (double tdb = img->startJD; tdb <= img->endJD; tdb += 0.731) {
        for (short body = 1; body <= 11; ++body) {
            double p[3], v[3], fast[3];
            ASSERT_EQ(solarsystem(tdb, body, 0, p, v), 0);
            ASSERT_EQ(velkar_jpl::body_position(tdb, body, fast), 0);
            EXPECT_TRUE(same_bits(p, fast, 3)) << tdb << " body " << body;

            double hp[3], hv[3], bp[3], bv[3], fhp[3], fhv[3];
            const short full = solarsystem(tdb, body, 1, hp, hv);
            const short s = velkar_jpl::body_states(tdb, body, bp, bv, fhp, fhv);
            EXPECT_EQ(s, full);
            EXPECT_TRUE(same_bits(bp, p, 3) && same_bits(bv, v, 3)) << tdb << " body " << body;
            if (full == 0) {
                EXPECT_TRUE(same_bits(hp, fhp, 3) && same_bits(hv, fhv, 3))
                    << tdb << " body " << body;
            }
        }
    }
    setJPLPtr(nullptr);
}

TEST(EphemerisFastPaths, SameStatuses) {
    auto img = mixed_image();
    double p[3], v[3], hp[3], hv[3];
    setJPLPtr(nullptr);
    EXPECT_EQ(velkar_jpl::body_position(2451550.5, 4, p), 2);
    EXPECT_EQ(velkar_jpl::body_states(2451550.5, 3, p, v, hp, hv), 2);
    setJPLPtr(img.get());
    for (short body : {0, 12, -1}) {
        EXPECT_EQ(velkar_jpl::body_position(2451550.5, body, p), 1);
        EXPECT_EQ(velkar_jpl::body_states(2451550.5, body, p, v, hp, hv), 1);
    }
    EXPECT_EQ(velkar_jpl::body_position(img->startJD - 1e-9, 4, p), 2);
    EXPECT_EQ(velkar_jpl::body_states(img->endJD + 1e-9, 3, p, v, hp, hv), 2);
    EXPECT_EQ(velkar_jpl::body_states(2451550.5, 10, p, v, hp, hv), 2);  // the Sun from itself
    img->layout[9][1] = 1000;  // a malformed Moon row refuses the Earth as the full path does
    EXPECT_EQ(velkar_jpl::body_position(2451550.5, 3, p), 2);
    EXPECT_EQ(velkar_jpl::body_states(2451550.5, 3, p, v, hp, hv), 2);
    EXPECT_EQ(solarsystem(2451550.5, 3, 0, p, v), 2);
    setJPLPtr(nullptr);
}

}  // namespace

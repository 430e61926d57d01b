// The nutation series has a baseline build and an AVX2 build, the
// processor choosing one; both must give the same numbers to the last bit.
// The program reaches both through the library's internal build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "earth_orientation/tilt.h"
#include "support/isa.h"

namespace {

TEST(NutationBuilds, BaselineAndAvx2GiveTheSameBits) {
#ifdef VELKAR_ISA_DISPATCH
    if (!velkar_detail::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    // Twenty centuries either side of J2000, and dates that are not numbers
    // or are far outside any ephemeris.
    for (int k = -200000; k <= 200000; ++k) {
        const double t = k * 1e-4 + 1e-9 * (k % 7);
        double a1[5], a2[5], out1[2], out2[2];
        velkar_orient::nutation_base(t, &out1[0], &out1[1], a1);
        velkar_orient::nutation_avx2(t, &out2[0], &out2[1], a2);
        ASSERT_EQ(std::memcmp(out1, out2, sizeof out1), 0) << t;
        ASSERT_EQ(std::memcmp(a1, a2, sizeof a1), 0) << t;
    }
    const double odd_dates[] = {NAN, INFINITY, -1e12, 1e12};
    for (const double t : odd_dates) {
        double a1[5], a2[5], out1[2], out2[2];
        velkar_orient::nutation_base(t, &out1[0], &out1[1], a1);
        velkar_orient::nutation_avx2(t, &out2[0], &out2[1], a2);
        EXPECT_EQ(std::isnan(out1[0]), std::isnan(out2[0])) << t;
        if (!std::isnan(out1[0])) {
            EXPECT_EQ(std::memcmp(out1, out2, sizeof out1), 0) << t;
        }
    }
#else
    GTEST_SKIP() << "one build only on this platform";
#endif
}

}  // namespace

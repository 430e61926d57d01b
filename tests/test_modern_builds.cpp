// The IAU 2000A series has a baseline build and an AVX2 build, the processor
// choosing one; both must give the same numbers to the last bit.  This
// program builds the series unit itself to reach both.
#include "../src/modern/nutation_2000a.cpp"
#include "../src/modern/nutation_2000a_tables.cpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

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
    // Beyond 1000 centuries the series tests every angle for the fast range
    // of the sines and cosines (a path of its own).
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

}  // namespace

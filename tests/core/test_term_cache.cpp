// The Chebyshev term caches: terms are reused while the normalised time
// stays the same and recomputed from degree 2 when it changes.  This
// program links the library's internals to read the cache counters.
#include <gtest/gtest.h>

#include <vector>

#include "ephemeris/chebyshev.h"
#include "synthetic_image.h"
#include "velkar.h"

namespace {

struct Cache {
    int pos, vel;
    double two_tau;
};
Cache cache() {
    const velkar::ephemeris::TermCache &tc = velkar::ephemeris::term_cache();
    return Cache{tc.num_pos, tc.num_vel, tc.two_tau};
}

TEST(TermCache, ReuseAndReset) {
    std::vector<double> a(24);
    for (size_t k = 0; k < a.size(); ++k) a[k] = 1.0 / (k + 1);
    double res[6];
    const double t1[2] = {0.3, 1.0};  // tau = -0.4
    const double t2[2] = {0.8, 1.0};  // tau = 0.6

    interp(a.data(), 0, t1, 5, 1, 1, 2, res);
    Cache c = cache();
    EXPECT_EQ(c.pos, 5);
    EXPECT_EQ(c.vel, 5);
    EXPECT_DOUBLE_EQ(c.two_tau, -0.8);

    // Same tau, more terms: the cache is extended, not rebuilt.
    interp(a.data(), 0, t1, 8, 1, 1, 1, res);
    c = cache();
    EXPECT_EQ(c.pos, 8);
    EXPECT_EQ(c.vel, 5);  // derivatives only when rates are asked for
    EXPECT_DOUBLE_EQ(res[0], velkar::test::cheb(a.data(), 8, -0.4));

    // Fewer terms use a prefix and leave the counts.
    interp(a.data(), 0, t1, 3, 1, 1, 2, res);
    EXPECT_EQ(cache().pos, 8);
    EXPECT_DOUBLE_EQ(res[0], velkar::test::cheb(a.data(), 3, -0.4));
    EXPECT_DOUBLE_EQ(res[3], velkar::test::cheb_deriv(a.data(), 3, -0.4) * 2.0);

    // Another tau resets both counts to their base values before completing.
    interp(a.data(), 0, t2, 2, 1, 1, 1, res);
    c = cache();
    EXPECT_EQ(c.pos, 2);
    EXPECT_EQ(c.vel, 3);
    EXPECT_DOUBLE_EQ(c.two_tau, 1.2);
    interp(a.data(), 0, t2, 12, 1, 1, 2, res);
    EXPECT_DOUBLE_EQ(res[0], velkar::test::cheb(a.data(), 12, 0.6));
    EXPECT_NEAR(res[3], velkar::test::cheb_deriv(a.data(), 12, 0.6) * 2.0, 1e-13);

    // A row with another number of sub-intervals has another tau at the same t.
    interp(a.data(), 0, t2, 12, 1, 2, 1, res);  // x = 1.6: sub 1, tau = 0.2
    EXPECT_DOUBLE_EQ(cache().two_tau, 2.0 * (2.0 * 0.6000000000000001 - 1.0));
    EXPECT_EQ(cache().pos, 12);
}

TEST(TermCache, StateSharesTermsAcrossRowsOfEqualSubIntervals) {
    velkar::test::RowShape s[13];
    for (int r = 0; r < 11; ++r) s[r] = {6, 1};
    s[0] = {14, 1};
    auto img = velkar::test::make_image(
        2451544.5, 4.0, 2, s, [](int, int row, int, int c, int k) { return row + c + k; });
    setJPLPtr(img.get());
    JPLIntUtilType u{};
    u.request[0] = 2;
    u.request[4] = 2;
    double bs[13][6];
    ASSERT_EQ(state(2451545.5, &u, bs, nullptr), 0);
    EXPECT_EQ(cache().pos, 14);  // Sun (6 terms) then Mercury (14) at one tau
    EXPECT_EQ(cache().vel, 14);
    setJPLPtr(nullptr);
}

}  // namespace

// The per-star arithmetic of the batch star places has four builds: one
// star at a time (the one-star path's own functions), four stars at once
// for any x86-64 processor, four at once with AVX2 and eight at once with
// AVX-512.  All of them must
// give the same numbers to the last bit, on ordinary stars and on the rows
// that take the other side of a branch: unknown parallaxes, angles beyond
// the quick sine and cosine, a star in line with the Sun, the poles, and
// values that are not numbers.  The program reaches every build through the
// library's internal build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "batch/star_kernel.h"
#include "conversions/vectors.h"
#include "math/atan.h"
#include "math/lanes.h"
#include "support/isa.h"

namespace {

velkar_batch::StarDate a_date(velkar_places::Reach reach) {
    velkar_batch::StarDate d{};
    d.reach = reach;
    d.tdb = 2459215.5007;
    const double peb[3] = {-0.1771, 0.8872, 0.3847}, veb[3] = {-0.01720, -0.00290, -0.00126};
    const double pes[3] = {-0.1732, 0.8865, 0.3843};
    for (int i = 0; i < 3; ++i) {
        d.peb[i] = peb[i];
        d.veb[i] = veb[i];
        d.pes[i] = pes[i];
    }
    velkar_places::sun_line(d.pes, d.sun);
    velkar_places::motion(d.veb, d.motion);
    // Two rotations near those of 2021 (any numbers serve: the builds are
    // compared with each other).
    d.prec = {0.99998,    -0.00563, -0.00245,   0.00563, 0.99998,
              -0.0000069, 0.00245,  -0.0000069, 0.999997};
    d.nut = {1.0, -0.0000632, -0.0000274, 0.0000632, 1.0, -0.0000346, 0.0000274, 0.0000346, 1.0};
    // The one matrix of the modern models, used instead of the two when
    // one_rotation is set.
    d.bpn = {0.99998,    -0.00569, -0.00248,  0.00569, 0.99998,
             -0.0000412, 0.00248,  0.0000271, 0.999997};
    return d;
}

// The same bits, or both not a number (the sign and payload of a NaN
// depend on the order the compiler gives the operands of a sum or
// product, which the arithmetic does not fix).
size_t differing_rows(const std::vector<double> &a, const std::vector<double> &b) {
    size_t bad = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const bool both_nan = std::isnan(a[k]) && std::isnan(b[k]);
        if (!both_nan && std::memcmp(&a[k], &b[k], sizeof a[k]) != 0) ++bad;
    }
    return bad;
}

TEST(BatchBuilds, OneByOneAndFourAtOnceGiveTheSameBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ra, dec, pmr, pmd, plx, rv;
    unsigned s = 7u;
    auto next = [&s]() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xFFFFFF) / double(0x1000000);
    };
    for (int k = 0; k < 20000; ++k) {
        ra.push_back(24.0 * next());
        dec.push_back(std::asin(2.0 * next() - 1.0) * RAD2DEG);
        pmr.push_back((next() - 0.5) * 4.0);
        pmd.push_back((next() - 0.5) * 60.0);
        plx.push_back(k % 5 == 0 ? 0.0 : 0.3 * next());
        rv.push_back((next() - 0.5) * 100.0);
    }
    // The star in line with the Sun, seen from the observer: its direction
    // is the observer's from the Sun (and the opposite one).
    double sra, sdec;
    const velkar_batch::StarDate d0 = a_date(velkar_places::APPARENT);
    vector2radec(d0.sun.e, &sra, &sdec);
    const double odd[][6] = {
        {sra, sdec, 0, 0, 0, 0},
        {std::fmod(sra + 12.0, 24.0), -sdec, 0, 0, 0, 0},
        {0.0, 90.0, 0, 0, 0, 0},
        {0.0, -90.0, 0, 0, 0, 0},
        {6.0, 90.0, 0, 0, 0.1, 0},
        {1e7, 10.0, 0, 0, 0.1, 0},  // beyond the quick sine and cosine
        {5.0, 1e7, 0, 0, 0.1, 0},
        {nan, 10.0, 0, 0, 0.1, 0},
        {5.0, nan, 0, 0, 0.1, 0},
        {5.0, 10.0, nan, 0, 0.1, 0},
        {5.0, 10.0, 0, 0, nan, 0},
        {5.0, 10.0, 0, 0, -1.0, 5.0},
        {0.0, 0.0, 0, 0, 0, 0},
        {23.999999999999, -0.0, 0, 0, 0, 0},
        {5.0, 10.0, 0, 0, 1e9, 0},     // 2e-4 AU away: near the observer
        {5.0, 10.0, 0, 0, 1e-150, 0},  // so far that vector2radec scales
        {17.0, -40.0, 0, 0, 1e-300, 0},
    };
    for (size_t j = 0; j < sizeof odd / sizeof odd[0]; ++j) {
        const size_t k = 37 * j + 3;
        ra[k] = odd[j][0], dec[k] = odd[j][1], pmr[k] = odd[j][2], pmd[k] = odd[j][3];
        plx[k] = odd[j][4], rv[k] = odd[j][5];
    }
    const size_t n = ra.size() - 5;  // three rows after the last four or eight
    // The classic rotations (precession then nutation) and the modern one.
    for (bool one_rotation : {false, true}) {
        for (velkar_places::Reach reach :
             {velkar_places::APPARENT, velkar_places::VIRTUAL, velkar_places::ASTROMETRIC}) {
            velkar_batch::StarDate d = a_date(reach);
            d.one_rotation = one_rotation;
            std::vector<double> r1(n), d1(n), r2(n), d2(n), r3(n), d3(n), r4(n), d4(n);
            velkar_batch::star_rows_one_by_one(d, 0, n, ra.data(), dec.data(), pmr.data(),
                                               pmd.data(), plx.data(), rv.data(), r1.data(),
                                               d1.data());
#ifdef VELKAR_ISA_DISPATCH
            velkar_batch::star_rows_base(d, 0, n, ra.data(), dec.data(), pmr.data(), pmd.data(),
                                         plx.data(), rv.data(), r2.data(), d2.data());
            EXPECT_EQ(differing_rows(r1, r2), 0u) << reach << " " << one_rotation;
            EXPECT_EQ(differing_rows(d1, d2), 0u) << reach << " " << one_rotation;
            if (velkar_detail::cpu_has_avx2()) {
                velkar_batch::star_rows_avx2(d, 0, n, ra.data(), dec.data(), pmr.data(), pmd.data(),
                                             plx.data(), rv.data(), r3.data(), d3.data());
                EXPECT_EQ(differing_rows(r1, r3), 0u) << reach << " " << one_rotation;
                EXPECT_EQ(differing_rows(d1, d3), 0u) << reach << " " << one_rotation;
            }
            if (velkar_detail::cpu_has_avx512()) {
                velkar_batch::star_rows_avx512(d, 0, n, ra.data(), dec.data(), pmr.data(),
                                               pmd.data(), plx.data(), rv.data(), r4.data(),
                                               d4.data());
                EXPECT_EQ(differing_rows(r1, r4), 0u) << reach << " " << one_rotation;
                EXPECT_EQ(differing_rows(d1, d4), 0u) << reach << " " << one_rotation;
            }
#endif
        }
    }
}

#ifdef VELKAR_ISA_DISPATCH
// The four-lane arc tangent gives each lane what the one-star arc tangent
// gives, for ordinary pairs and for lanes handed to the mathematics
// library beside ordinary ones.
TEST(BatchBuilds, FourLaneArcTangentIsTheOneStarArcTangent) {
    typedef velkar::math::Lanes<4> V4;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1000, 1000);
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 0x1p-1020, 1e300, 7.0 / 16.0};
    size_t bad = 0;
    for (int i = 0; i < 100000; ++i) {
        V4 y, x;
        for (int j = 0; j < 4; ++j) {
            y[j] = std::ldexp(unit(gen), i % 2 ? exponent(gen) : 0);
            x[j] = std::ldexp(unit(gen), i % 2 ? exponent(gen) : 0);
            if (i % 7 == j) y[j] = specials[(i / 7) % 8];
            if (i % 11 == j) x[j] = specials[(i / 11) % 8];
        }
        const V4 r = velkar::math::arc_tangent(y, x);
        for (int j = 0; j < 4; ++j) {
            const double one = velkar_detail::atan2_quick(y[j], x[j]);
            if (std::memcmp(&one, &r[j], sizeof one) != 0 && !(std::isnan(one) && std::isnan(r[j])))
                ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

// The lanes' angles of a vector are vector2radec's, with its polar axis,
// for vectors of ordinary size and for lanes beside them that vector2radec
// scales (the batch hands those back to it), that lie on the axis, that are
// infinite or not numbers.  Each of x, y, z is drawn at random or from the
// specials, so that all kinds meet in one group of lanes.
TEST(BatchBuilds, FourLaneAnglesAreVector2radecs) {
    typedef velkar::math::Lanes<4> V4;
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    const double specials[] = {0.0,      -0.0,     INFINITY,        -INFINITY,      NAN,
                               0x1p+500, 0x1p-500, 0x1.000001p+500, 0x1.fffffp-501, 0x1p-1074,
                               1.7e308,  1.0};
    constexpr int n_specials = sizeof specials / sizeof specials[0];
    size_t bad = 0;
    for (int i = 0; i < 200000; ++i) {
        velkar::math::Vec3<V4> v;
        V4 *const c[3] = {&v.x, &v.y, &v.z};
        for (int j = 0; j < 4; ++j)
            for (int a = 0; a < 3; ++a)
                (*c[a])[j] = gen() % 3 == 0 ? specials[gen() % n_specials]
                                            : std::ldexp(unit(gen), i % 2 ? exponent(gen) : 0);
        V4 ra, dec;
        const velkar::math::Mask<V4> polar = velkar::conversions::radec_of(v, ra, dec);
        for (int j = 0; j < 4; ++j) {
            const double p[3] = {v.x[j], v.y[j], v.z[j]};
            double one_ra, one_dec;
            const short status = vector2radec(p, &one_ra, &one_dec);
            const auto same = [](double a, double b) {
                return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
            };
            if (!same(one_ra, ra[j]) || !same(one_dec, dec[j]) || (status != 0) != (polar[j] != 0))
                ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}
#endif

}  // namespace

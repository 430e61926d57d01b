// The place computations reach the ephemeris through shorter paths that
// evaluate only what they use; every number and status they give must be
// the one of the full solarsystem requests they stand for, bit for bit.
// This program links the library's internals to reach those paths and
// their instruction-set builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "ephemeris/ephemeris.h"
#include "ephemeris/fast_path_builds.h"
#include "support/isa.h"
#include "synthetic_image.h"
#include "velkar.h"

namespace {

bool same_bits(const double *a, const double *b, int n) {
    return std::memcmp(a, b, sizeof(double) * n) == 0;
}

std::unique_ptr<JPLEphemType> mixed_image(double start = 2451544.5) {
    velkar::test::RowShape s[13];
    for (int r = 0; r < 11; ++r) s[r] = {7 + r % 5, 1 + r % 3};
    s[2] = {13, 2};  // Earth-Moon barycentre
    s[9] = {13, 4};  // Moon
    s[10] = {11, 2};
    return velkar::test::make_image(start, 32.0, 6, s, [](int rec, int row, int sub, int c, int k) {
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

TEST(EphemerisFastPaths, DateHintGivesTheSameBitsAndStatuses) {
    // A run of dates as the light-time iteration makes them (each a little
    // before the date the hint was left at), across midnights, record
    // boundaries and the ends of the span, and dates the image cannot
    // serve: through a hint every position and status is the one without.
    auto img = mixed_image();
    setJPLPtr(img.get());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (short body : {4, 3, 11, 10}) {
        velkar_jpl::DateHint hint{};
        const double steps[] = {-0.004, -1e-9, -0.6, 0.49999, 0.5, -0.5, 31.9, -64.0, 1e-12};
        double tdb = img->startJD + 0.25;
        for (int k = 0; k < 4000; ++k) {
            tdb += steps[k % 9] + 0.0137;
            double date = tdb;
            if (k % 97 == 0) date = img->endJD + 0.5 * (k % 3);
            if (k % 101 == 0) date = nan;
            if (k % 103 == 0) date = img->startJD;
            double plain[3] = {0, 0, 0}, hinted[3] = {0, 0, 0};
            const short s1 = velkar_jpl::body_position(date, body, plain);
            const short s2 = velkar_jpl::body_position(date, body, hinted, hint);
            ASSERT_EQ(s1, s2) << date << " body " << body;
            ASSERT_TRUE(same_bits(plain, hinted, 3)) << date << " body " << body;
            if (tdb > img->endJD) tdb = img->startJD + 0.1;
        }
    }
    // A hint left by another image is not taken for this one (here the
    // date lies in record 0 of the first and in record 1 of the second).
    velkar_jpl::DateHint hint{};
    double a[3], b[3];
    ASSERT_EQ(velkar_jpl::body_position(2451560.3, 4, a, hint), 0);
    auto other = mixed_image(2451544.5 - 32.0);
    setJPLPtr(other.get());
    ASSERT_EQ(velkar_jpl::body_position(2451560.3, 4, a, hint), 0);
    ASSERT_EQ(velkar_jpl::body_position(2451560.3, 4, b), 0);
    EXPECT_TRUE(same_bits(a, b, 3));
    setJPLPtr(nullptr);
}

TEST(EphemerisFastPaths, BaselineAndAvx2BuildsGiveTheSameBits) {
    // The processor picks one build of the evaluation kernels; the other
    // must give the same positions, states and statuses to the last bit.
#ifdef VELKAR_ISA_DISPATCH
    if (!velkar_detail::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    auto img = mixed_image();
    setJPLPtr(img.get());
    velkar_jpl::DateHint h1{}, h2{};
    for (double tdb = img->startJD - 1.0; tdb <= img->endJD + 1.0; tdb += 0.2913) {
        for (short body = 0; body <= 12; ++body) {
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            ASSERT_EQ(velkar_jpl::isa::body_position_base(tdb, body, a, h1),
                      velkar_jpl::isa::body_position_avx2(tdb, body, b, h2));
            ASSERT_TRUE(same_bits(a, b, 3)) << tdb << " body " << body;
            double s1[12] = {}, s2[12] = {};
            ASSERT_EQ(velkar_jpl::isa::body_states_base(tdb, body, s1, s1 + 3, s1 + 6, s1 + 9),
                      velkar_jpl::isa::body_states_avx2(tdb, body, s2, s2 + 3, s2 + 6, s2 + 9));
            ASSERT_TRUE(same_bits(s1, s2, 12)) << tdb << " body " << body;
        }
    }
    setJPLPtr(nullptr);
#else
    GTEST_SKIP() << "one build only on this platform";
#endif
}

TEST(EphemerisFastPaths, FourDatesGiveTheOneDateBitsInEveryBuild) {
    // Four dates at a time (the batch places' requests) against one date
    // at a time: the Earth's states, and a body's positions through a hint
    // per date, in both builds; lanes in different records and
    // sub-intervals, dates the image does not serve, and an image whose
    // Sun and barycentre rows cut the record differently.
    std::vector<std::unique_ptr<JPLEphemType>> images;
    images.push_back(mixed_image());
    images.push_back(mixed_image());
    images.back()->layout[2][2] = 4;  // barycentre in four sub-intervals, the Sun in two
    images.back()->layout[2][1] = 9;
    typedef bool (*States4)(const double *, double(*)[3], double(*)[3], double(*)[3], double(*)[3]);
    typedef void (*Positions4)(const double *, short, double(*)[3], velkar_jpl::DateHint *,
                               short *);
    std::vector<std::pair<States4, Positions4>> builds = {
        {velkar_jpl::isa::earth_states4_base, velkar_jpl::isa::body_positions4_base}};
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        builds.push_back(
            {velkar_jpl::isa::earth_states4_avx2, velkar_jpl::isa::body_positions4_avx2});
#endif
    for (auto &img : images) {
        setJPLPtr(img.get());
        std::vector<double> dates;
        for (double t = img->startJD - 0.3; t <= img->endJD + 0.3; t += 0.613) dates.push_back(t);
        for (double t = img->startJD + 40.0; t < img->startJD + 41.0; t += 0.04) dates.push_back(t);
        dates.push_back(std::numeric_limits<double>::quiet_NaN());
        dates.push_back(img->endJD);
        while (dates.size() % 4 != 0) dates.push_back(img->startJD);
        for (const auto &build : builds) {
            for (size_t k = 0; k < dates.size(); k += 4) {
                const double *t = &dates[k];
                double p[4][3], v[4][3], hp[4][3], hv[4][3];
                bool all = true;
                double rp[4][3], rv[4][3], rhp[4][3], rhv[4][3];
                for (int l = 0; l < 4; ++l)
                    all =
                        all && velkar_jpl::body_states(t[l], 3, rp[l], rv[l], rhp[l], rhv[l]) == 0;
                ASSERT_EQ(build.first(t, p, v, hp, hv), all) << t[0];
                if (all) {
                    EXPECT_TRUE(same_bits(&p[0][0], &rp[0][0], 12) &&
                                same_bits(&v[0][0], &rv[0][0], 12) &&
                                same_bits(&hp[0][0], &rhp[0][0], 12) &&
                                same_bits(&hv[0][0], &rhv[0][0], 12))
                        << t[0];
                }
                for (short body : {4, 10, 11, 3, 12}) {
                    // Each date a little before the one of the last request,
                    // as the light-time iteration asks them.
                    velkar_jpl::DateHint h4[4] = {}, h1[4] = {};
                    for (double back : {0.0, 0.01, 0.0101}) {
                        double q[4], pos[4][3] = {}, ref[4][3] = {};
                        short st[4], ref_st[4];
                        for (int l = 0; l < 4; ++l) {
                            q[l] = t[l] - back;
                            ref_st[l] = velkar_jpl::body_position(q[l], body, ref[l], h1[l]);
                        }
                        build.second(q, body, pos, h4, st);
                        for (int l = 0; l < 4; ++l) {
                            EXPECT_EQ(st[l], ref_st[l]) << q[l] << " body " << body;
                            if (st[l] == 0) {
                                EXPECT_TRUE(same_bits(pos[l], ref[l], 3))
                                    << q[l] << " body " << body;
                            }
                        }
                    }
                }
            }
        }
    }
    setJPLPtr(nullptr);
}

// A body's state from one evaluation (the giant planets' velocities for
// the deflection): against the full request's state, which differentiates
// the same series, and four dates at a time against one, in both builds;
// the Earth and the Moon, whose states combine rows, are refused.
TEST(EphemerisFastPaths, BodyStateFromOneEvaluation) {
    auto img = mixed_image();
    setJPLPtr(img.get());
    typedef short (*State)(double, short, double *, double *, velkar_jpl::DateHint &);
    typedef bool (*States4)(const double *, short, double(*)[3], double(*)[3],
                            velkar_jpl::DateHint *);
    std::vector<std::pair<State, States4>> builds = {
        {velkar_jpl::isa::body_state_base, velkar_jpl::isa::body_states4_base}};
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        builds.push_back({velkar_jpl::isa::body_state_avx2, velkar_jpl::isa::body_states4_avx2});
#endif
    const double t0 = img->startJD;
    const double dates[8] = {t0 + 0.2,  t0 + 7.9,  t0 + 16.01, t0 + 31.99,
                             t0 + 40.5, t0 + 40.5, t0 + 70.3,  t0 + 150.0};
    for (const auto &build : builds) {
        for (short body : {5, 6, 10, 1}) {
            for (int k = 0; k < 8; k += 4) {
                double p[4][3], v[4][3];
                velkar_jpl::DateHint h4[4] = {};
                ASSERT_TRUE(build.second(&dates[k], body, p, v, h4)) << body;
                for (int l = 0; l < 4; ++l) {
                    double pos[3], vel[3], rp[3], rv[3];
                    velkar_jpl::DateHint h{};
                    ASSERT_EQ(build.first(dates[k + l], body, pos, vel, h), 0);
                    EXPECT_TRUE(same_bits(pos, p[l], 3) && same_bits(vel, v[l], 3)) << body;
                    ASSERT_EQ(solarsystem(dates[k + l], body, 0, rp, rv), 0);
                    for (int m = 0; m < 3; ++m) {
                        EXPECT_EQ(pos[m], rp[m]) << body;
                        EXPECT_NEAR(vel[m], rv[m], 1e-15 * std::fabs(rv[m]) + 1e-18) << body;
                    }
                }
            }
        }
        double p[3] = {1, 1, 1}, v[3] = {1, 1, 1};
        velkar_jpl::DateHint h{};
        EXPECT_EQ(build.first(t0 + 1.0, 3, p, v, h), VELKAR_STATUS_BAD_BODY);
        EXPECT_EQ(build.first(t0 + 1.0, 11, p, v, h), VELKAR_STATUS_BAD_BODY);
        EXPECT_EQ(build.first(img->endJD + 1.0, 5, p, v, h), VELKAR_STATUS_NO_EPHEMERIS);
        EXPECT_EQ(p[0], 1.0);
        double p4[4][3], v4[4][3];
        velkar_jpl::DateHint h4[4] = {};
        const double out[4] = {t0 + 1.0, t0 + 2.0, img->endJD + 1.0, t0 + 3.0};
        EXPECT_FALSE(build.second(out, 5, p4, v4, h4));
    }
    setJPLPtr(nullptr);
}

}  // namespace

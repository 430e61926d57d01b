// The batch places against the one-at-a-time functions: every row bit for
// bit, every status, on one thread and on several, for every place under
// either model choice; the refusals of bad arguments; the first failure in
// row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bundled_ephemeris.h"
#include "places_support.h"

namespace {

const site_info SITE = {-30.24, -70.74, 2200.0, 10.0, 780.0};
const double DELTA_T = 69.2;

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class F>
void in_fresh_thread(F f) {
    std::thread t(f);
    t.join();
}

// A catalog in columns, with the awkward rows among ordinary ones: zero and
// negative parallax, the poles, ra 0 and just below 24 h.
struct Columns {
    std::vector<double> ra, dec, pm_ra, pm_dec, parallax, rv;
    explicit Columns(size_t n) {
        unsigned s = 99u;
        auto next = [&s]() {
            s = s * 1103515245u + 12345u;
            return ((s >> 8) & 0xFFFFFF) / double(0x1000000);
        };
        for (size_t k = 0; k < n; ++k) {
            ra.push_back(24.0 * next());
            dec.push_back(std::asin(2.0 * next() - 1.0) * RAD2DEG);
            pm_ra.push_back((next() - 0.5) * 4.0);
            pm_dec.push_back((next() - 0.5) * 60.0);
            parallax.push_back(k % 7 == 0 ? 0.0 : (k % 11 == 0 ? -0.01 : 0.0005 + 0.3 * next()));
            rv.push_back((next() - 0.5) * 100.0);
        }
        dec[1] = 90.0;
        dec[2] = -90.0;
        ra[3] = 0.0;
        ra[4] = 24.0 - 1e-12;
    }
};

short one_star(int place, double tjd, const body *earth, const cat_entry *c, double *ra,
               double *dec) {
    switch (place) {
        case VELKAR_APPARENT:
            return app_star(tjd, earth, c, ra, dec);
        case VELKAR_VIRTUAL:
            return virtual_star(tjd, earth, c, ra, dec);
        case VELKAR_ASTROMETRIC:
            return astro_star(tjd, earth, c, ra, dec);
        case VELKAR_TOPOCENTRIC:
            return topo_star(tjd, earth, DELTA_T, c, &SITE, ra, dec);
        default:
            return local_star(tjd, earth, DELTA_T, c, &SITE, ra, dec);
    }
}

short one_planet(int place, double tjd, const body *p, const body *earth, double *ra, double *dec,
                 double *dis) {
    return velkar::test::planet_place_of(place, tjd, p, earth, DELTA_T, &SITE, ra, dec, dis);
}

// How many rows of a planet batch's outputs differ from the reference's
// in any bit (and, with statuses, in their status).
size_t rows_differing(const std::vector<double> &ra, const std::vector<double> &dec,
                      const std::vector<double> &dis, const std::vector<short> &st,
                      const std::vector<double> &rr, const std::vector<double> &rd,
                      const std::vector<double> &rs, const std::vector<short> &rst, bool statuses) {
    size_t bad = 0;
    for (size_t k = 0; k < ra.size(); ++k)
        if (!same(ra[k], rr[k]) || !same(dec[k], rd[k]) || !same(dis[k], rs[k]) ||
            (statuses && st[k] != rst[k]))
            ++bad;
    return bad;
}

body make_body(short kind, short number) {
    body b{};
    b.kind = kind;
    b.number = number;
    return b;
}

const double D = 2459215.5;

class Batch : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!velkar::test::use_de405(D)) GTEST_SKIP() << "bundled DE405 not available";
    }
    void TearDown() override {
        velkar_set_model(VELKAR_MODEL_IAU1980);
        setJPLPtr(nullptr);
    }
};

const int MODELS[] = {VELKAR_MODEL_IAU1980, VELKAR_MODEL_IAU2006};

TEST_F(Batch, StarsGiveTheOneStarPlacesToTheBit) {
    const size_t n = 5003;  // not a multiple of the lane or block sizes
    Columns c(n);
    const body earth = make_body(0, 3);
    std::vector<double> ra(n), dec(n), ref_ra(n), ref_dec(n);
    std::vector<short> st(n);
    for (int model : MODELS) {
        for (int place = 0; place <= 4; ++place) {
            velkar_set_model(model);
            for (bool optional : {true, false}) {
                for (size_t k = 0; k < n; ++k) {
                    cat_entry e;
                    make_cat_entry("BAT", "s", static_cast<int64_t>(k), c.ra[k], c.dec[k],
                                   optional ? c.pm_ra[k] : 0.0, optional ? c.pm_dec[k] : 0.0,
                                   optional ? c.parallax[k] : 0.0, optional ? c.rv[k] : 0.0, &e);
                    ASSERT_EQ(one_star(place, D, &earth, &e, &ref_ra[k], &ref_dec[k]), 0);
                }
                for (int threads : {1, 3, 0, 1000}) {
                    std::fill(st.begin(), st.end(), short(-1));
                    const short r = velkar_star_places(
                        place, D, &earth, DELTA_T, &SITE, n, c.ra.data(), c.dec.data(),
                        optional ? c.pm_ra.data() : nullptr, optional ? c.pm_dec.data() : nullptr,
                        optional ? c.parallax.data() : nullptr, optional ? c.rv.data() : nullptr,
                        ra.data(), dec.data(), threads == 3 ? nullptr : st.data(), threads);
                    ASSERT_EQ(r, 0);
                    size_t bad = 0;
                    for (size_t k = 0; k < n; ++k)
                        if (!same(ra[k], ref_ra[k]) || !same(dec[k], ref_dec[k]) ||
                            (threads != 3 && st[k] != 0))
                            ++bad;
                    EXPECT_EQ(bad, 0u) << "model " << model << " place " << place << " threads "
                                       << threads << " optional columns " << optional;
                }
            }
        }
    }
}

TEST_F(Batch, StarsAtADateTheEphemerisCannotServeAllFail) {
    Columns c(300);
    const body earth = make_body(0, 3), bad = make_body(0, 12);
    std::vector<double> ra(300, 7.0), dec(300, 7.0);
    std::vector<short> st(300, -1);
    EXPECT_EQ(velkar_star_places(VELKAR_APPARENT, D + 1e6, &earth, 0.0, nullptr, 300, c.ra.data(),
                                 c.dec.data(), nullptr, nullptr, nullptr, nullptr, ra.data(),
                                 dec.data(), st.data(), 0),
              2);
    for (size_t k = 0; k < 300; ++k) {
        EXPECT_EQ(st[k], 2);
        EXPECT_EQ(ra[k], 0.0);
        EXPECT_EQ(dec[k], 0.0);
    }
    EXPECT_EQ(
        velkar_star_places(VELKAR_VIRTUAL, D, &bad, 0.0, nullptr, 300, c.ra.data(), c.dec.data(),
                           nullptr, nullptr, nullptr, nullptr, ra.data(), dec.data(), st.data(), 2),
        1);
    EXPECT_EQ(st[299], 1);
}

// A NaN or an infinity in any number of a star's entry is refused with
// status 5 and no place, by the one-star functions and by the batch rows
// alike, whatever the column; finite rows beside them are placed.  Motions
// large enough to overflow stay finite input: placed, with a NaN result.
TEST_F(Batch, StarsHoldingANumberThatIsNotFiniteAreRefusedAlike) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Hostile {
        int column;  // 0 ra, 1 dec, 2 pm_ra, 3 pm_dec, 4 parallax, 5 rv
        double value;
        short status;
    };
    const Hostile cases[] = {{0, nan, 5},  {1, -inf, 5},  {2, nan, 5},  {2, inf, 5},
                             {3, -inf, 5}, {4, nan, 5},   {4, inf, 5},  {5, nan, 5},
                             {5, -inf, 5}, {2, 1e300, 0}, {5, 1e300, 0}};
    const size_t n = sizeof cases / sizeof cases[0];
    Columns c(n + 1);  // the last row stays ordinary
    std::vector<double> *cols[] = {&c.ra, &c.dec, &c.pm_ra, &c.pm_dec, &c.parallax, &c.rv};
    for (size_t k = 0; k < n; ++k) (*cols[cases[k].column])[k] = cases[k].value;
    const body earth = make_body(0, 3);
    for (int place = 0; place <= 4; ++place) {
        std::vector<double> ra(n + 1, 7.0), dec(n + 1, 7.0);
        std::vector<short> st(n + 1, -1);
        EXPECT_EQ(
            velkar_star_places(place, D, &earth, DELTA_T, &SITE, n + 1, c.ra.data(), c.dec.data(),
                               c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(), c.rv.data(),
                               ra.data(), dec.data(), st.data(), 2),
            VELKAR_STATUS_BAD_STAR);
        for (size_t k = 0; k <= n; ++k) {
            cat_entry e;
            make_cat_entry("BAT", "s", 0, c.ra[k], c.dec[k], c.pm_ra[k], c.pm_dec[k], c.parallax[k],
                           c.rv[k], &e);
            double ra1 = 7.0, dec1 = 7.0;
            const short s1 = one_star(place, D, &earth, &e, &ra1, &dec1);
            const short want = k < n ? cases[k].status : 0;
            EXPECT_EQ(s1, want) << "row " << k << " place " << place;
            EXPECT_EQ(st[k], s1) << "row " << k << " place " << place;
            EXPECT_TRUE(same(ra[k], ra1) && same(dec[k], dec1)) << "row " << k;
            if (want == VELKAR_STATUS_BAD_STAR) {
                EXPECT_TRUE(ra1 == 0.0 && dec1 == 0.0);
            }
        }
        EXPECT_TRUE(std::isfinite(ra[n]) && std::isfinite(dec[n]));
    }
    // With no Earth state the date's status comes first, for both.
    cat_entry e;
    make_cat_entry("BAT", "s", 0, nan, 0.0, 0.0, 0.0, 0.0, 0.0, &e);
    double ra1, dec1;
    EXPECT_EQ(app_star(D + 1e6, &earth, &e, &ra1, &dec1), VELKAR_STATUS_NO_EPHEMERIS);
    // The mean place of a NaN apparent place does not converge, as before.
    EXPECT_EQ(mean_star(D, &earth, nan, 10.0, &ra1, &dec1), VELKAR_STATUS_NO_CONVERGENCE);
    EXPECT_EQ(mean_star(D, &earth, 3.0, inf, &ra1, &dec1), VELKAR_STATUS_NO_CONVERGENCE);
}

TEST_F(Batch, PlanetDatesGiveTheOneDatePlacesToTheBit) {
    // Successive dates, a run of dates closer than the caches' microday
    // (whose results depend on the row before), a NaN and dates outside
    // the image in the middle.
    std::vector<double> tjd;
    for (int k = 0; k < 1540; ++k) tjd.push_back(D - 300.0 + 0.41 * k);
    // Across the even block edges of 4 and of 6 threads.
    for (int k = 370; k < 530; ++k) tjd[k] = tjd[370] + 4e-7 * (k - 370);
    // Two dates taken in turn, one of them moving by less than a microday:
    // a thread that comes to a block with its caches filled by another
    // block must not answer from them.
    for (int k = 1000; k < 1400; ++k)
        tjd[k] = (k % 2 == 0) ? D + 4e-7 * ((k / 2) % 2) : D - 100.0 + 3e-7 * ((k / 2) % 3);
    tjd[700] = std::nan("");
    tjd[800] = D + 1e6;
    tjd[1200] = D - 1e6;
    const size_t n = tjd.size();
    const body earth = make_body(0, 3);
    for (int model : MODELS) {
        for (short number : {4, 11, 10}) {
            velkar_set_model(model);
            const body planet = make_body(0, number);
            for (int place = 0; place <= 4; ++place) {
                std::vector<double> rr(n, 5.0), rd(n, 5.0), rs(n, 5.0);
                std::vector<short> rst(n);
                in_fresh_thread([&] {
                    for (size_t k = 0; k < n; ++k)
                        rst[k] = one_planet(place, tjd[k], &planet, &earth, &rr[k], &rd[k], &rs[k]);
                });
                for (int threads : {1, 4, 0}) {
                    std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
                    std::vector<short> st(n, -1);
                    short r = -1;
                    in_fresh_thread([&] {
                        r = velkar_planet_places(place, n, tjd.data(), &planet, &earth, DELTA_T,
                                                 &SITE, ra.data(), dec.data(), dis.data(),
                                                 threads == 4 ? nullptr : st.data(), threads);
                    });
                    EXPECT_EQ(r, rst[700]) << "the first failure, row 700";
                    EXPECT_NE(r, 0);
                    EXPECT_EQ(rows_differing(ra, dec, dis, st, rr, rd, rs, rst, threads != 4), 0u)
                        << "model " << model << " body " << number << " place " << place
                        << " threads " << threads;
                }
            }
        }
    }
}

// The two-part batches: each row the two-part one-date place to the bit,
// whatever the threads, with the dates split as whole days and fractions
// (so that every row shares its first part, the rows are cut by the sums,
// and nearly every sum drops a low part), a run closer than the caches'
// microday and a NaN fraction among them, for the Moon, Mars and Jupiter
// (which leaves itself out of the deflecting bodies); the stars' batch at
// a date one double does not hold.
TEST_F(Batch, TwoPartDatesGiveTheTwoPartOneDatePlacesToTheBit) {
    std::vector<double> tt1, tt2;
    for (int k = 0; k < 700; ++k) {
        tt1.push_back(D - 0.5);
        tt2.push_back(0.37 * k + 1.0 / 3.0);
    }
    for (int k = 300; k < 340; ++k) tt2[k] = tt2[300] + 4e-7 * (k - 300);
    tt2[500] = std::nan("");
    const size_t n = tt1.size();
    const body earth = make_body(0, 3);
    const Columns c(257);
    for (int model : MODELS) {
        velkar_set_model(model);
        for (short number : {11, 4, 5}) {
            const body planet = make_body(0, number);
            for (int place = 0; place <= 4; ++place) {
                std::vector<double> rr(n, 5.0), rd(n, 5.0), rs(n, 5.0);
                std::vector<short> rst(n);
                in_fresh_thread([&] {
                    for (size_t k = 0; k < n; ++k)
                        rst[k] = velkar_planet_place_2part(place, tt1[k], tt2[k], &planet, &earth,
                                                           DELTA_T, &SITE, &rr[k], &rd[k], &rs[k]);
                });
                for (int threads : {1, 4, 0}) {
                    std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
                    std::vector<short> st(n, -1);
                    short r = -1;
                    in_fresh_thread([&] {
                        r = velkar_planet_places_2part(place, n, tt1.data(), tt2.data(), &planet,
                                                       &earth, DELTA_T, nullptr, nullptr, nullptr,
                                                       &SITE, ra.data(), dec.data(), dis.data(),
                                                       st.data(), threads);
                    });
                    EXPECT_EQ(r, rst[500]);
                    EXPECT_EQ(rows_differing(ra, dec, dis, st, rr, rd, rs, rst, true), 0u)
                        << "model " << model << " body " << number << " place " << place
                        << " threads " << threads;
                }
            }
        }
        for (int place = 0; place <= 4; ++place) {
            const size_t m = c.ra.size();
            std::vector<double> ra(m), dec(m), rr(m), rd(m);
            ASSERT_EQ(velkar_star_places_2part(place, D, 1.0 / 3.0, &earth, DELTA_T, &SITE, m,
                                               c.ra.data(), c.dec.data(), c.pm_ra.data(),
                                               c.pm_dec.data(), c.parallax.data(), c.rv.data(),
                                               ra.data(), dec.data(), nullptr, 3),
                      0);
            size_t bad = 0;
            for (size_t k = 0; k < m; ++k) {
                cat_entry e;
                make_cat_entry("BAT", "s", static_cast<int64_t>(k), c.ra[k], c.dec[k], c.pm_ra[k],
                               c.pm_dec[k], c.parallax[k], c.rv[k], &e);
                ASSERT_EQ(velkar_star_place_2part(place, D, 1.0 / 3.0, &earth, DELTA_T, &SITE, &e,
                                                  &rr[k], &rd[k]),
                          0);
                if (!same(ra[k], rr[k]) || !same(dec[k], rd[k])) ++bad;
            }
            EXPECT_EQ(bad, 0u) << "model " << model << " place " << place;
        }
    }
}

// The first TT date the registered image serves the Earth at (to a
// nanoday), found by bisection from a date it serves.
double first_served_date(double served) {
    const body earth = make_body(0, 3);
    double tdb, p[3], v[3], h[3], w[3];
    double lo = served - 30000.0, hi = served;
    while (hi - lo > 1e-9) {
        const double mid = 0.5 * (lo + hi);
        (get_earth(mid, &earth, &tdb, p, v, h, w) == 0 ? hi : lo) = mid;
    }
    return hi;
}

TEST_F(Batch, PlanetDatesInGroupsOfFourMeetTheCachesAsTheOneDatePlacesDo) {
    // Dates at the start of the image, where the Earth is served but the
    // light-time iteration reaches back before it; a date within a microday
    // of one before a NaN (the Earth state refreshes, the nutation series
    // is the one kept); runs of dates 2e-6 and 0.9e-6 day apart; dates a
    // few records apart.
    const double start = first_served_date(D);
    std::vector<double> tjd;
    for (int k = 0; k < 13; ++k) tjd.push_back(start + 0.0015 * k);
    const double a = D + 10.0;
    for (double t : {a - 0.5, a, std::nan(""), a + 5e-7, a + 0.3, a + 0.6, a + 0.9, a + 1.2})
        tjd.push_back(t);
    for (int k = 0; k < 41; ++k) tjd.push_back(D + 20.0 + 2e-6 * k);
    for (int k = 0; k < 23; ++k) tjd.push_back(D + 30.0 + 9e-7 * k);
    for (int k = 0; k < 17; ++k) tjd.push_back(D - 200.0 + 37.0 * k);
    const size_t n = tjd.size();
    const body earth = make_body(0, 3);
    for (int model : MODELS) {
        velkar_set_model(model);
        for (short number : {4, 11}) {
            const body planet = make_body(0, number);
            for (int place = 0; place <= 4; ++place) {
                std::vector<double> rr(n, 5.0), rd(n, 5.0), rs(n, 5.0);
                std::vector<short> rst(n);
                in_fresh_thread([&] {
                    for (size_t k = 0; k < n; ++k)
                        rst[k] = one_planet(place, tjd[k], &planet, &earth, &rr[k], &rd[k], &rs[k]);
                });
                ASSERT_NE(rst[0], 0) << "the light time reaches before the image";
                ASSERT_EQ(rst[12], 0);
                for (int threads : {1, 0}) {
                    std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
                    std::vector<short> st(n, -1);
                    short r = -1;
                    in_fresh_thread([&] {
                        r = velkar_planet_places(place, n, tjd.data(), &planet, &earth, DELTA_T,
                                                 &SITE, ra.data(), dec.data(), dis.data(),
                                                 st.data(), threads);
                    });
                    EXPECT_EQ(r, rst[0]);
                    EXPECT_EQ(rows_differing(ra, dec, dis, st, rr, rd, rs, rst, true), 0u)
                        << "model " << model << " body " << number << " place " << place
                        << " threads " << threads;
                }
                // The caches as the rows leave them: a date within a microday
                // of the last row, after the rows, whichever of four ends
                // the last group of four dates.
                for (size_t cut = n - 3; cut <= n; ++cut) {
                    const double after = tjd[cut - 1] + 5e-7;
                    double ref[3], got[3], scratch[3];
                    std::vector<double> ra(n), dec(n), dis(n);
                    in_fresh_thread([&] {
                        for (size_t k = 0; k < cut; ++k)
                            one_planet(place, tjd[k], &planet, &earth, &scratch[0], &scratch[1],
                                       &scratch[2]);
                        one_planet(place, after, &planet, &earth, &ref[0], &ref[1], &ref[2]);
                    });
                    in_fresh_thread([&] {
                        velkar_planet_places(place, cut, tjd.data(), &planet, &earth, DELTA_T,
                                             &SITE, ra.data(), dec.data(), dis.data(), nullptr, 1);
                        one_planet(place, after, &planet, &earth, &got[0], &got[1], &got[2]);
                    });
                    for (int i = 0; i < 3; ++i)
                        EXPECT_TRUE(same(got[i], ref[i]))
                            << "after " << cut << " rows, model " << model << " body " << number
                            << " place " << place;
                }
            }
        }
    }
}
// Dates for the rows with values of their own: hourly over two months, a
// run of dates within a microday of each other, a NaN and a date outside
// the image in the middle; the offsets and TT - UT1 vary from row to row,
// as interpolated Earth orientation data do.
struct Rows {
    std::vector<double> tjd, delta_t, dx, dy;
    Rows() {
        for (int k = 0; k < 1500; ++k) tjd.push_back(D - 30.0 + k / 24.0);
        for (int k = 600; k < 640; ++k) tjd[k] = tjd[600] + 3e-7 * (k - 600);
        tjd[333] = std::nan("");
        tjd[900] = D + 1e6;
        for (size_t k = 0; k < tjd.size(); ++k) {
            delta_t.push_back(69.1 + 0.001 * double(k % 97));
            dx.push_back(3e-4 * std::sin(0.01 * double(k)));
            dy.push_back(-2e-4 + 1e-6 * double(k % 13));
        }
        // Runs of rows with the very same offsets, and zero ones.
        for (int k = 1100; k < 1150; ++k) dx[k] = dy[k] = 0.0;
        for (int k = 1200; k < 1230; ++k) dx[k] = dx[1200], dy[k] = dy[1200];
    }
};

short planet_at(int place, double tjd, const body *p, const body *earth, double delta_t, double *ra,
                double *dec, double *dis) {
    switch (place) {
        case VELKAR_TOPOCENTRIC:
            return topo_planet(tjd, p, earth, delta_t, &SITE, ra, dec, dis);
        case VELKAR_LOCAL:
            return local_planet(tjd, p, earth, delta_t, &SITE, ra, dec, dis);
        default:
            return one_planet(place, tjd, p, earth, ra, dec, dis);
    }
}

// The matrix of date that the offsets in force enter.
std::vector<double> bpn_in_force() {
    double r[3][3];
    velkar_bpn_2006(D, r);
    return std::vector<double>(&r[0][0], &r[0][0] + 9);
}

TEST_F(Batch, PlanetRowsWithTheirOwnOffsetsGiveTheOneDatePlacesWithThoseOffsetsSet) {
    const Rows w;
    const size_t n = w.tjd.size();
    const body earth = make_body(0, 3);
    // Offsets in force for the columns not given, and to be left alone.
    const double in_force_dx = 0.00041, in_force_dy = -0.00017;
    // Which columns are given: both, dX only, neither (the offsets in force).
    const int columns[][2] = {{1, 1}, {1, 0}, {0, 0}};
    for (int model : MODELS) {
        velkar_set_model(model);
        for (short number : {4, 11}) {
            const body planet = make_body(0, number);
            for (int place = 0; place <= 4; ++place) {
                for (const auto &c : columns) {
                    const double *dx = c[0] ? w.dx.data() : nullptr;
                    const double *dy = c[1] ? w.dy.data() : nullptr;
                    std::vector<double> rr(n, 5.0), rd(n, 5.0), rs(n, 5.0);
                    std::vector<short> rst(n);
                    in_fresh_thread([&] {
                        for (size_t k = 0; k < n; ++k) {
                            velkar_cel_pole_2006(dx ? dx[k] : in_force_dx,
                                                 dy ? dy[k] : in_force_dy);
                            rst[k] = planet_at(place, w.tjd[k], &planet, &earth, w.delta_t[k],
                                               &rr[k], &rd[k], &rs[k]);
                        }
                    });
                    velkar_cel_pole_2006(in_force_dx, in_force_dy);
                    const std::vector<double> before = bpn_in_force();
                    for (int threads : {1, 4, 0}) {
                        std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
                        std::vector<short> st(n, -1);
                        short r = -1;
                        in_fresh_thread([&] {
                            r = velkar_planet_places_rows(
                                place, n, w.tjd.data(), &planet, &earth, 0.0, w.delta_t.data(), dx,
                                dy, &SITE, ra.data(), dec.data(), dis.data(), st.data(), threads);
                        });
                        EXPECT_EQ(r, rst[333]) << "the first failure, row 333";
                        EXPECT_NE(r, 0);
                        size_t bad = 0;
                        for (size_t k = 0; k < n; ++k)
                            if (!same(ra[k], rr[k]) || !same(dec[k], rd[k]) ||
                                !same(dis[k], rs[k]) || st[k] != rst[k])
                                ++bad;
                        EXPECT_EQ(bad, 0u)
                            << "model " << model << " body " << number << " place " << place
                            << " columns " << c[0] << c[1] << " threads " << threads;
                        EXPECT_EQ(bpn_in_force(), before) << "the offsets in force changed";
                    }
                }
            }
        }
    }
    velkar_cel_pole_2006(0.0, 0.0);
}

// The same at two-part dates (each row's date split as a whole day and the
// hours, so that the sums drop a low part): the two-part one-date place of
// each row with its offsets and TT - UT1, on the four-date path and off it.
TEST_F(Batch, TwoPartRowsWithTheirOwnOffsetsGiveTheTwoPartOneDatePlaces) {
    const Rows w;
    const size_t n = w.tjd.size();
    std::vector<double> tt1(n), tt2(n);
    for (size_t k = 0; k < n; ++k) {
        tt1[k] = std::floor(w.tjd[k]);
        tt2[k] = (w.tjd[k] - tt1[k]) + 1e-9 / 3.0;
    }
    const body earth = make_body(0, 3), mars = make_body(0, 4);
    velkar_set_model(VELKAR_MODEL_IAU2006);
    for (int place : {VELKAR_APPARENT, VELKAR_TOPOCENTRIC}) {
        std::vector<double> rr(n, 5.0), rd(n, 5.0), rs(n, 5.0);
        std::vector<short> rst(n);
        in_fresh_thread([&] {
            for (size_t k = 0; k < n; ++k) {
                velkar_cel_pole_2006(w.dx[k], w.dy[k]);
                rst[k] = velkar_planet_place_2part(place, tt1[k], tt2[k], &mars, &earth,
                                                   w.delta_t[k], &SITE, &rr[k], &rd[k], &rs[k]);
            }
        });
        velkar_cel_pole_2006(0.0, 0.0);
        for (int threads : {1, 0}) {
            std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
            std::vector<short> st(n, -1);
            in_fresh_thread([&] {
                velkar_planet_places_2part(place, n, tt1.data(), tt2.data(), &mars, &earth, 0.0,
                                           w.delta_t.data(), w.dx.data(), w.dy.data(), &SITE,
                                           ra.data(), dec.data(), dis.data(), st.data(), threads);
            });
            EXPECT_EQ(rows_differing(ra, dec, dis, st, rr, rd, rs, rst, true), 0u)
                << "place " << place << " threads " << threads;
        }
    }
}

TEST_F(Batch, PlanetRowsWithTheirOwnOffsetsLeaveTheCachesAsTheOneDatePlacesDo) {
    // After the rows, a place within a microday of the last row, at the
    // last row's offsets and at others: the same as after the one-date
    // places, whichever of four dates ends the last group.
    const Rows w;
    const body earth = make_body(0, 3), mars = make_body(0, 4);
    velkar_set_model(VELKAR_MODEL_IAU2006);
    for (size_t cut = 1400; cut < 1404; ++cut) {
        for (double later_dx : {w.dx[cut - 1], 0.0}) {
            const double after = w.tjd[cut - 1] + 5e-7;
            double ref[3], got[3], scratch[3];
            std::vector<double> ra(cut), dec(cut), dis(cut);
            in_fresh_thread([&] {
                for (size_t k = 0; k < cut; ++k) {
                    velkar_cel_pole_2006(w.dx[k], w.dy[k]);
                    app_planet(w.tjd[k], &mars, &earth, &scratch[0], &scratch[1], &scratch[2]);
                }
                velkar_cel_pole_2006(later_dx, w.dy[cut - 1]);
                app_planet(after, &mars, &earth, &ref[0], &ref[1], &ref[2]);
            });
            in_fresh_thread([&] {
                velkar_cel_pole_2006(0.0, 0.0);
                velkar_planet_places_rows(VELKAR_APPARENT, cut, w.tjd.data(), &mars, &earth, 0.0,
                                          nullptr, w.dx.data(), w.dy.data(), nullptr, ra.data(),
                                          dec.data(), dis.data(), nullptr, 1);
                velkar_cel_pole_2006(later_dx, w.dy[cut - 1]);
                app_planet(after, &mars, &earth, &got[0], &got[1], &got[2]);
            });
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(same(got[i], ref[i])) << "after " << cut << " rows, dX " << later_dx;
        }
    }
    velkar_cel_pole_2006(0.0, 0.0);
}

TEST_F(Batch, PlanetRowsWhoseOwnValuesAreNotNumbersHaveNoPlace) {
    Rows w;
    w.tjd.resize(64);
    const size_t n = w.tjd.size();
    const double inf = std::numeric_limits<double>::infinity();
    w.delta_t[5] = std::nan("");
    w.dx[9] = std::nan("");
    w.dy[17] = inf;
    w.dy[40] = std::nan("");
    const body earth = make_body(0, 3), mars = make_body(0, 4);
    struct Case {
        int model, place;
        std::vector<size_t> refused;  // the rows whose values enter the place
    };
    const Case cases[] = {
        {VELKAR_MODEL_IAU2006, VELKAR_APPARENT, {9, 17, 40}},
        {VELKAR_MODEL_IAU2006, VELKAR_TOPOCENTRIC, {5, 9, 17, 40}},
        {VELKAR_MODEL_IAU2006, VELKAR_LOCAL, {5, 9, 17, 40}},
        {VELKAR_MODEL_IAU2006, VELKAR_VIRTUAL, {}},
        {VELKAR_MODEL_IAU1980, VELKAR_APPARENT, {}},
        {VELKAR_MODEL_IAU1980, VELKAR_TOPOCENTRIC, {5}},
    };
    for (const Case &c : cases) {
        velkar_set_model(c.model);
        for (int threads : {1, 3}) {
            std::vector<double> ra(n, 5.0), dec(n, 5.0), dis(n, 5.0);
            std::vector<short> st(n, -1);
            const short r = velkar_planet_places_rows(
                c.place, n, w.tjd.data(), &mars, &earth, 0.0, w.delta_t.data(), w.dx.data(),
                w.dy.data(), &SITE, ra.data(), dec.data(), dis.data(), st.data(), threads);
            EXPECT_EQ(r, c.refused.empty() ? 0 : VELKAR_BATCH_BAD_ROW_VALUE);
            for (size_t k = 0; k < n; ++k) {
                const bool refused =
                    std::find(c.refused.begin(), c.refused.end(), k) != c.refused.end();
                if (refused) {
                    EXPECT_EQ(st[k], VELKAR_BATCH_BAD_ROW_VALUE) << k;
                    EXPECT_EQ(ra[k], 0.0);
                    EXPECT_EQ(dec[k], 0.0);
                    EXPECT_EQ(dis[k], 0.0);
                } else {
                    EXPECT_EQ(st[k], 0)
                        << "model " << c.model << " place " << c.place << " row " << k;
                    EXPECT_TRUE(std::isfinite(ra[k]) && std::isfinite(dec[k]));
                }
            }
        }
    }
}

bool same_or_both_nan(double a, double b) { return same(a, b) || (std::isnan(a) && std::isnan(b)); }

// The horizon batch at one date, by the one-double function (tt2 0) or
// the two-part one.
short horizon_batch(bool two_part, int place, double tt1, double tt2, const body &earth, double x,
                    double y, const site_info &site, short refr, const Columns &c,
                    std::vector<double> *o, short *st, int threads) {
    const size_t n = c.ra.size();
    if (two_part)
        return velkar_star_horizon_2part(
            place, tt1, tt2, &earth, DELTA_T, x, y, &site, refr, n, c.ra.data(), c.dec.data(),
            c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(), c.rv.data(), o[0].data(),
            o[1].data(), o[2].data(), o[3].data(), o[4].data(), o[5].data(), st, threads);
    return velkar_star_horizon(place, tt1, &earth, DELTA_T, x, y, &site, refr, n, c.ra.data(),
                               c.dec.data(), c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(),
                               c.rv.data(), o[0].data(), o[1].data(), o[2].data(), o[3].data(),
                               o[4].data(), o[5].data(), st, threads);
}

// One star's place then its horizon coordinates, by the one-star functions
// the batch must give to the bit: topo_star / local_star and equ2hor, or
// their two-part forms.
short one_star_horizon(bool two_part, int place, double tt1, double tt2, const body &earth,
                       double x, double y, const site_info &site, short refr, const cat_entry &e,
                       double p[6]) {
    p[3] = 0.0;
    if (two_part) {
        const short s =
            velkar_star_place_2part(place, tt1, tt2, &earth, DELTA_T, &site, &e, &p[0], &p[1]);
        velkar_equ2hor_2part(tt1, tt2, DELTA_T, x, y, &site, p[0], p[1], refr, &p[2], &p[3], &p[4],
                             &p[5]);
        return s;
    }
    const short s = place == VELKAR_TOPOCENTRIC
                        ? topo_star(tt1, &earth, DELTA_T, &e, &site, &p[0], &p[1])
                        : local_star(tt1, &earth, DELTA_T, &e, &site, &p[0], &p[1]);
    equ2hor(tt1, DELTA_T, x, y, &site, p[0], p[1], refr, &p[2], &p[3], &p[4], &p[5]);
    return s;
}

// The horizon batch against topo_star / local_star then equ2hor, row by
// row, and its two-part form against the two-part one-star functions at a
// date whose sum one double does not hold: every model, both places, each
// refraction mode, on one thread and on several, at sites from the equator
// to the pole (and one whose atmosphere makes the refraction diverge near
// the horizon), with the celestial poles, stars below the horizon and rows
// that are not numbers among the stars.
TEST_F(Batch, HorizonGivesTheOneStarPlacesThenEqu2horToTheBit) {
    const size_t n = 1203;
    Columns c(n);
    c.ra[5] = NAN;
    c.dec[6] = INFINITY;
    c.parallax[8] = NAN;
    const body earth = make_body(0, 3);
    const site_info sites[] = {SITE,
                               {90.0, 0.0, 0.0, -30.0, 1040.0},
                               {0.0, 120.0, 10.0, 35.0, 1010.0},
                               {45.0, 7.0, 0.0, -272.0, 2000.0}};
    const double x = 0.12, y = 0.31;
    std::vector<double> o[6];
    for (auto &v : o) v.resize(n);
    const std::vector<double> &zd = o[2];
    std::vector<short> st(n);
    const struct {
        bool two_part;
        double tt2;
    } dates[] = {{false, 0.0}, {true, 1.0 / 3.0}};
    for (int model : MODELS) {
        velkar_set_model(model);
        for (int place : {VELKAR_TOPOCENTRIC, VELKAR_LOCAL}) {
            for (const site_info &site : sites) {
                for (short refr : {0, 1, 2}) {
                    for (const auto &date : dates) {
                        for (int threads : {1, 4, 0}) {
                            const short r =
                                horizon_batch(date.two_part, place, D, date.tt2, earth, x, y, site,
                                              refr, c, o, st.data(), threads);
                            ASSERT_EQ(r, VELKAR_STATUS_BAD_STAR);  // rows 5, 6 and 8
                            size_t bad = 0, below = 0, unsettled = 0, refused = 0;
                            for (size_t k = 0; k < n; ++k) {
                                cat_entry e;
                                make_cat_entry("BAT", "s", 0, c.ra[k], c.dec[k], c.pm_ra[k],
                                               c.pm_dec[k], c.parallax[k], c.rv[k], &e);
                                double p[6];
                                const short s = one_star_horizon(date.two_part, place, D, date.tt2,
                                                                 earth, x, y, site, refr, e, p);
                                if (s == VELKAR_STATUS_BAD_STAR) {  // refused: every output 0
                                    p[2] = p[3] = p[4] = p[5] = 0.0;
                                    ++refused;
                                }
                                bool differs = st[k] != s;
                                for (int i = 0; i < 6; ++i)
                                    differs |= !same_or_both_nan(o[i][k], p[i]);
                                bad += differs;
                                below += zd[k] > 90.0;
                                unsettled += std::isnan(zd[k]) && std::isfinite(o[0][k]);
                            }
                            EXPECT_EQ(bad, 0u)
                                << "model " << model << " place " << place << " latitude "
                                << site.latitude << " refraction " << refr << " threads " << threads
                                << " two-part " << date.two_part;
                            EXPECT_GT(below, n / 4);
                            EXPECT_EQ(refused, 3u);
                            if (refr == 2 && site.temperature < -270.0) {
                                EXPECT_GT(unsettled, 0u);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST_F(Batch, HorizonAtADateTheEphemerisCannotServeAndRefusals) {
    Columns c(40);
    const body earth = make_body(0, 3);
    std::vector<double> o(40 * 6, 7.0);
    double *ra = &o[0], *dec = &o[40], *zd = &o[80], *az = &o[120], *rar = &o[160], *decr = &o[200];
    std::vector<short> st(40, -1);
    EXPECT_EQ(velkar_star_horizon(VELKAR_TOPOCENTRIC, D + 1e6, &earth, 0.0, 0.0, 0.0, &SITE, 1, 40,
                                  c.ra.data(), c.dec.data(), nullptr, nullptr, nullptr, nullptr, ra,
                                  dec, zd, az, rar, decr, st.data(), 0),
              2);
    for (size_t k = 0; k < 40; ++k) {
        EXPECT_EQ(st[k], 2);
        EXPECT_EQ(ra[k] + dec[k] + zd[k] + az[k] + rar[k] + decr[k], 0.0);
    }
    std::fill(o.begin(), o.end(), 7.0);
    struct Case {
        int place, threads;
        const site_info *site;
        double *zd;
        short expected;
    };
    const Case cases[] = {
        {VELKAR_APPARENT, 0, &SITE, zd, VELKAR_BATCH_BAD_ARGUMENT},
        {VELKAR_LOCAL + 1, 0, &SITE, zd, VELKAR_BATCH_BAD_ARGUMENT},
        {VELKAR_LOCAL, -1, &SITE, zd, VELKAR_BATCH_BAD_ARGUMENT},
        {VELKAR_LOCAL, 0, nullptr, zd, VELKAR_BATCH_NULL_POINTER},
        {VELKAR_TOPOCENTRIC, 0, &SITE, nullptr, VELKAR_BATCH_NULL_POINTER},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(velkar_star_horizon(k.place, D, &earth, 0.0, 0.0, 0.0, k.site, 1, 40, c.ra.data(),
                                      c.dec.data(), nullptr, nullptr, nullptr, nullptr, ra, dec,
                                      k.zd, az, rar, decr, st.data(), k.threads),
                  k.expected);
        EXPECT_EQ(
            velkar_star_horizon_2part(k.place, D, 0.25, &earth, 0.0, 0.0, 0.0, k.site, 1, 40,
                                      c.ra.data(), c.dec.data(), nullptr, nullptr, nullptr, nullptr,
                                      ra, dec, k.zd, az, rar, decr, st.data(), k.threads),
            k.expected);
    }
    for (double v : o) EXPECT_EQ(v, 7.0);
}

// Catalog units in batch against the one-row conversion: epochs of Gaia,
// Hipparcos and J2000.0 (no move), the poles and ra 360, rows refused, the
// optional columns left out, on one thread and on several.
TEST(CatalogBatch, RowsGiveTheOneRowConversionToTheBit) {
    const size_t n = 9000;
    Columns c(n);
    std::vector<double> ra(n), dec(n), pmra(n), pmdec(n), par(n), rv(n), ep(n);
    for (size_t k = 0; k < n; ++k) {
        ra[k] = c.ra[k] * 15.0;
        dec[k] = c.dec[k];
        pmra[k] = c.pm_ra[k] * 100.0;
        pmdec[k] = c.pm_dec[k] * 10.0;
        par[k] = c.parallax[k] * 1000.0;
        rv[k] = c.rv[k];
        ep[k] = k % 3 == 0 ? 2016.0 : (k % 3 == 1 ? 1991.25 : 2000.0);
    }
    ra[7] = 360.0;
    const size_t refused[] = {10, 11, 12, 13, 14, 15};
    ra[10] = NAN;
    ra[11] = 360.5;
    dec[12] = -90.5;
    pmdec[13] = INFINITY;
    rv[14] = NAN;
    ep[15] = 1e5;
    std::vector<double> o(6 * n);
    std::vector<short> st(n);
    for (bool optional : {true, false}) {
        for (int threads : {1, 4, 0}) {
            const short r = velkar_catalog_entries(
                n, ra.data(), dec.data(), optional ? pmra.data() : nullptr,
                optional ? pmdec.data() : nullptr, optional ? par.data() : nullptr,
                optional ? rv.data() : nullptr, optional ? ep.data() : nullptr, 2016.0, &o[0],
                &o[n], &o[2 * n], &o[3 * n], &o[4 * n], &o[5 * n], st.data(), threads);
            size_t bad = 0;
            for (size_t k = 0; k < n; ++k) {
                const bool refuse =
                    std::find(std::begin(refused), std::end(refused), k) != std::end(refused) &&
                    (optional || k < 13);
                if (refuse) {
                    bad += st[k] != VELKAR_BATCH_BAD_ROW_VALUE || !std::isnan(o[k]);
                    continue;
                }
                cat_entry e;
                velkar_catalog_entry(ra[k], dec[k], optional ? pmra[k] : 0.0,
                                     optional ? pmdec[k] : 0.0, optional ? par[k] : 0.0,
                                     optional ? rv[k] : 0.0, optional ? ep[k] : 2016.0, &e);
                const double want[6] = {e.ra,     e.dec,      e.pm_ra,
                                        e.pm_dec, e.parallax, e.radial_velocity};
                for (int i = 0; i < 6; ++i) bad += !same(o[i * n + k], want[i]);
                bad += st[k] != 0;
            }
            EXPECT_EQ(r, VELKAR_BATCH_BAD_ROW_VALUE);
            EXPECT_EQ(bad, 0u) << "threads " << threads << " optional " << optional;
        }
    }
    // The move to J2000.0 is the epoch transformation's: 16 years of a
    // 1 arcsec/yr motion in declination.
    cat_entry e;
    velkar_catalog_entry(10.0, 20.0, 0.0, 1000.0, 100.0, 0.0, 2016.0, &e);
    EXPECT_NEAR((e.dec - 20.0) * 3600.0, -16.0, 1e-6);
    EXPECT_EQ(velkar_catalog_entries(2, ra.data(), dec.data(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 2000.0, nullptr, &o[0], &o[0], &o[0], &o[0], &o[0],
                                     nullptr, 1),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_catalog_entries(2, ra.data(), dec.data(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 2000.0, &o[0], &o[0], &o[0], &o[0], &o[0], &o[0],
                                     nullptr, -1),
              VELKAR_BATCH_BAD_ARGUMENT);
}

#if defined(__linux__)
int threads_of_process() {
    int count = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.') ++count;
        closedir(d);
    }
    return count;
}
#endif

// The pool: the same rows on 1, 4 and all threads, called again and again,
// from several threads at once, and in a child made by fork, always the
// places of one thread; the helpers are started once and kept.
TEST_F(Batch, PoolKeepsItsHelpersAndTheResults) {
    const size_t n = 60000;
    Columns c(n);
    const body earth = make_body(0, 3);
    std::vector<double> ref_ra(n), ref_dec(n);
    ASSERT_EQ(velkar_star_places(VELKAR_APPARENT, D, &earth, 0.0, nullptr, n, c.ra.data(),
                                 c.dec.data(), c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(),
                                 c.rv.data(), ref_ra.data(), ref_dec.data(), nullptr, 1),
              0);
    auto differing = [&](int threads) {
        std::vector<double> ra(n), dec(n);
        velkar_star_places(VELKAR_APPARENT, D, &earth, 0.0, nullptr, n, c.ra.data(), c.dec.data(),
                           c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(), c.rv.data(),
                           ra.data(), dec.data(), nullptr, threads);
        size_t bad = 0;
        for (size_t k = 0; k < n; ++k) bad += !same(ra[k], ref_ra[k]) || !same(dec[k], ref_dec[k]);
        return bad;
    };
    EXPECT_EQ(differing(4), 0u);
#if defined(__linux__)
    const int after_first = threads_of_process();
#endif
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(differing(4), 0u);
        EXPECT_EQ(differing(1), 0u);
    }
#if defined(__linux__)
    EXPECT_EQ(threads_of_process(), after_first);
#endif
    EXPECT_EQ(differing(0), 0u);

    std::vector<size_t> bad(4, 1);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            bad[t] = 0;
            for (int round = 0; round < 3; ++round) bad[t] += differing(t % 2 == 0 ? 0 : 3);
        });
    for (std::thread &t : callers) t.join();
    for (size_t b : bad) EXPECT_EQ(b, 0u);

#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
    // (ThreadSanitizer refuses threads in a child of a process with threads.)
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child starts helpers of its own (it has none of the parent's).
    if (child == 0)
        _exit(differing(4) == 0 && threads_of_process() >= 4 && differing(0) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

// With hundreds of threads asked for, blocks that shrink toward the end
// would take more blocks than a call holds: the rows are then cut evenly,
// and every row is still placed as on one thread.
TEST_F(Batch, HundredsOfThreadsPlaceEveryRow) {
    const size_t n = 1200000;
    Columns c(n);
    const body earth = make_body(0, 3);
    std::vector<double> ra1(n), dec1(n), ra(n, -1.0), dec(n, -1.0);
    for (int threads : {1, 256}) {
        double *r = threads == 1 ? ra1.data() : ra.data();
        double *d = threads == 1 ? dec1.data() : dec.data();
        ASSERT_EQ(velkar_star_places(VELKAR_APPARENT, D, &earth, 0.0, nullptr, n, c.ra.data(),
                                     c.dec.data(), c.pm_ra.data(), c.pm_dec.data(),
                                     c.parallax.data(), c.rv.data(), r, d, nullptr, threads),
                  0);
    }
    size_t bad = 0;
    for (size_t k = 0; k < n; ++k) bad += !same(ra[k], ra1[k]) || !same(dec[k], dec1[k]);
    EXPECT_EQ(bad, 0u);
}

TEST(BatchArguments, RefusalsWriteNothing) {
    const body earth = make_body(0, 3);
    double in[2] = {1.0, 2.0}, out_a[2] = {7, 7}, out_b[2] = {7, 7}, out_c[2] = {7, 7};
    short st[2] = {7, 7};
    struct Case {
        int place;
        const body *earth;
        const site_info *site;
        const double *ra;
        double *ra_out;
        int threads;
        short expected;
    };
    const Case cases[] = {
        {5, &earth, &SITE, in, out_a, 0, VELKAR_BATCH_BAD_ARGUMENT},
        {-1, &earth, &SITE, in, out_a, 0, VELKAR_BATCH_BAD_ARGUMENT},
        {0, &earth, &SITE, in, out_a, -2, VELKAR_BATCH_BAD_ARGUMENT},
        {0, nullptr, &SITE, in, out_a, 0, VELKAR_BATCH_NULL_POINTER},
        {VELKAR_TOPOCENTRIC, &earth, nullptr, in, out_a, 0, VELKAR_BATCH_NULL_POINTER},
        {VELKAR_LOCAL, &earth, nullptr, in, out_a, 0, VELKAR_BATCH_NULL_POINTER},
        {0, &earth, &SITE, nullptr, out_a, 0, VELKAR_BATCH_NULL_POINTER},
        {0, &earth, &SITE, in, nullptr, 0, VELKAR_BATCH_NULL_POINTER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(velkar_star_places(c.place, 2451545.0, c.earth, 0.0, c.site, 2, c.ra, in, nullptr,
                                     nullptr, nullptr, nullptr, c.ra_out, out_b, st, c.threads),
                  c.expected);
        EXPECT_EQ(velkar_planet_places(c.place, 2, c.ra, c.earth, c.earth, 0.0, c.site, c.ra_out,
                                       out_b, out_c, st, c.threads),
                  c.expected);
        EXPECT_EQ(velkar_planet_places_rows(c.place, 2, c.ra, c.earth, c.earth, 0.0, in, in, in,
                                            c.site, c.ra_out, out_b, out_c, st, c.threads),
                  c.expected);
    }
    EXPECT_EQ(
        velkar_planet_places(0, 2, in, nullptr, &earth, 0.0, nullptr, out_a, out_b, out_c, st, 0),
        VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(
        velkar_planet_places(0, 2, in, &earth, &earth, 0.0, nullptr, out_a, out_b, nullptr, st, 0),
        VELKAR_BATCH_NULL_POINTER);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(out_a[k], 7.0);
        EXPECT_EQ(out_b[k], 7.0);
        EXPECT_EQ(out_c[k], 7.0);
        EXPECT_EQ(st[k], 7);
    }
    // Nothing to do: no pointer is needed.
    EXPECT_EQ(velkar_star_places(0, 2451545.0, &earth, 0.0, nullptr, 0, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              0);
}

}  // namespace

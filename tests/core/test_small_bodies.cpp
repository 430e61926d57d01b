// Small bodies: two-body motion from elements, and the places of a body
// from a supplied state or from elements, against the planet places'
// pipeline on the bundled DE405 file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bundled_ephemeris.h"
#include "places_support.h"
#include "velkar.h"

namespace {

constexpr double GM = 0.01720209895 * 0.01720209895;
constexpr double DEG = M_PI / 180.0;

// A model switched for one test and back.
struct ModelScope {
    explicit ModelScope(int model) { velkar_set_model(model); }
    ~ModelScope() { velkar_set_model(VELKAR_MODEL_IAU1980); }
};

// A source giving an ephemeris body's own barycentric state.
short planet_state(const void *context, double tdb, double pos[3], double vel[3]) {
    return solarsystem(tdb, *static_cast<const short *>(context), 0, pos, vel);
}

const site_info SITE = {-30.24, -70.74, 2200.0, 10.0, 780.0};
const double DATE = 2459215.541666667;

TEST(OrbitState, CircularOrbitMovesAtTheMeanMotion) {
    // A circle of radius 2 AU in the ecliptic, from perihelion at node 0:
    // the angle swept is n t, the speed sqrt(GM / r).
    const velkar_orbit o = {2.0, 0.0, 0.0, 0.0, 0.0, 2451545.0};
    const double n = std::sqrt(GM / 8.0);
    for (double dt : {0.0, 10.0, -250.0, 3.0e5}) {
        double p[3], v[3];
        ASSERT_EQ(velkar_orbit_state(&o, 2451545.0 + dt, p, v), 0);
        const double ang = std::remainder(n * dt, 2.0 * M_PI);
        const double eps = 84381.448 / 3600.0 * DEG;
        // The angle n t itself holds only ~1e-16 of its size: the
        // reference is no better than that after many turns.
        const double tol = 1e-14 + 4e-16 * std::fabs(n * dt);
        EXPECT_NEAR(p[0], 2.0 * std::cos(ang), tol) << dt;
        EXPECT_NEAR(p[1], 2.0 * std::sin(ang) * std::cos(eps), tol) << dt;
        EXPECT_NEAR(p[2], 2.0 * std::sin(ang) * std::sin(eps), tol) << dt;
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), std::sqrt(GM / 2.0), 1e-16);
    }
}

// States from Skyfield's keplerlib.propagate, an independent universal-
// variable solver (scripts/make_two_body_reference.py): ellipse, comet at
// e = 0.995, parabola, hyperbolas, e = 1 -+ 1e-8, from a day to a century
// from perihelion.
TEST(OrbitState, AgreesWithSkyfieldKeplerlib) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) +
                     "/tests/data/two_body_skyfield_reference.txt");
    ASSERT_TRUE(in) << "reference table missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string name;
        velkar_orbit o;
        double t, ref[6];
        f >> name >> o.q >> o.e >> o.i >> o.node >> o.peri >> o.tp >> t;
        for (double &x : ref) f >> x;
        ASSERT_TRUE(f) << line;
        double p[3], v[3];
        ASSERT_EQ(velkar_orbit_state(&o, t, p, v), 0) << name;
        const double r = std::sqrt(ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2]);
        const double speed = std::sqrt(ref[3] * ref[3] + ref[4] * ref[4] + ref[5] * ref[5]);
        // Measured: 1.5e-13 of r and of the speed at most (the ellipse 82
        // periods from perihelion, where each solver's period holds its own
        // rounding), below 3e-14 elsewhere: under 4e-13 AU in every row.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], ref[k], 2.5e-13 * r) << name << " " << t - o.tp;
            EXPECT_NEAR(v[k], ref[k + 3], 2.5e-13 * speed) << name << " " << t - o.tp;
        }
        ++rows;
    }
    EXPECT_GT(rows, 20);
}

// Energy and angular momentum of a two-body state, per unit mass.
void integrals(const double p[3], const double v[3], double *energy, double h[3]) {
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    *energy = 0.5 * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) - GM / r;
    h[0] = p[1] * v[2] - p[2] * v[1];
    h[1] = p[2] * v[0] - p[0] * v[2];
    h[2] = p[0] * v[1] - p[1] * v[0];
}

// Over 3000 years of dates the energy stays -GM (1 - e) / 2q (0 for the
// parabola) and the angular momentum sqrt(GM q (1 + e)) along the orbit's
// pole, for each kind of conic.
TEST(OrbitState, KeepsEnergyAndAngularMomentum) {
    const velkar_orbit orbits[] = {{2.5577, 0.0758, 10.59, 80.3, 73.6, 2460000.5},
                                   {0.5, 0.995, 62.0, 110.0, 200.0, 2460000.5},
                                   {1.2, 1.0, 130.0, 300.0, 15.0, 2460000.5},
                                   {0.25534, 1.20113, 122.74, 24.6, 241.81, 2460000.5}};
    for (const velkar_orbit &o : orbits) {
        const double energy0 = -GM * (1.0 - o.e) / (2.0 * o.q);
        const double h0 = std::sqrt(GM * o.q * (1.0 + o.e));
        for (double dt = -5.5e5; dt <= 5.5e5; dt += 1234.5) {
            double p[3], v[3], energy, h[3];
            ASSERT_EQ(velkar_orbit_state(&o, o.tp + dt, p, v), 0) << o.e << " " << dt;
            integrals(p, v, &energy, h);
            const double hm = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            EXPECT_NEAR(energy, energy0, 1e-14 * GM / o.q) << o.e << " " << dt;
            // |p x v| cancels where the motion is nearly radial (a
            // hyperbola thousands of AU out): it holds only ~1e-16 r v.
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_NEAR(hm, h0, 1e-13 * h0 + 2e-15 * r * speed) << o.e << " " << dt;
            // The pole: its ecliptic latitude is 90 - i.
            const double eps = 84381.448 / 3600.0 * DEG;
            const double hz_ecl = -std::sin(eps) * h[1] + std::cos(eps) * h[2];
            EXPECT_NEAR(hz_ecl / hm, std::cos(o.i * DEG), 1e-13 + 2e-15 * r * speed / hm)
                << o.e << " " << dt;
        }
    }
}

// Elements from a mean anomaly, then the state at the epoch, against the
// closed form: Kepler's equation solved here by Newton's method for the
// eccentric (or hyperbolic) anomaly, then the position on the conic.
TEST(OrbitFromMeanAnomaly, StateAtEpochIsKeplersSolution) {
    struct Case {
        double a, e, m;
    } cases[] = {{2.7675, 0.0758, 130.0},
                 {2.7675, 0.0758, 350.0},
                 {17.8, 0.967, -5.0},
                 {-1.27, 1.2, 40.0},
                 {1.27, 1.2, -300.0}};
    const double epoch = 2460200.5, i = 12.0, node = 33.0, peri = 250.0;
    for (const Case &c : cases) {
        velkar_orbit o;
        ASSERT_EQ(velkar_orbit_from_mean_anomaly(c.a, c.e, i, node, peri, c.m, epoch, &o), 0);
        const double a = std::fabs(c.a);
        EXPECT_NEAR(o.q, a * std::fabs(1.0 - c.e), 1e-15 * a);
        double x, y;  // perifocal
        if (c.e < 1.0) {
            const double m = std::remainder(c.m * DEG, 2.0 * M_PI);
            double ea = m;
            for (int k = 0; k < 50; ++k)
                ea -= (ea - c.e * std::sin(ea) - m) / (1 - c.e * std::cos(ea));
            x = a * (std::cos(ea) - c.e);
            y = a * std::sqrt(1.0 - c.e * c.e) * std::sin(ea);
        } else {
            const double m = c.m * DEG;
            double ha = std::asinh(m / c.e);
            for (int k = 0; k < 50; ++k)
                ha -= (c.e * std::sinh(ha) - ha - m) / (c.e * std::cosh(ha) - 1.0);
            x = a * (c.e - std::cosh(ha));
            y = a * std::sqrt(c.e * c.e - 1.0) * std::sinh(ha);
        }
        double p[3], v[3];
        ASSERT_EQ(velkar_orbit_state(&o, epoch, p, v), 0);
        // Radius and the in-plane angle from perihelion agree.
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        EXPECT_NEAR(r, std::hypot(x, y), 1e-12 * r) << c.a << " " << c.e << " " << c.m;
        double po[3], vo[3];
        velkar_orbit at_peri = o;
        ASSERT_EQ(velkar_orbit_state(&at_peri, o.tp, po, vo), 0);
        const double cosang = (p[0] * po[0] + p[1] * po[1] + p[2] * po[2]) / (r * o.q);
        EXPECT_NEAR(cosang, x / std::hypot(x, y), 1e-12) << c.a << " " << c.e << " " << c.m;
        EXPECT_LE(std::fabs(o.tp - epoch),
                  c.e < 1.0 ? 0.5 * 2 * M_PI * std::pow(a, 1.5) / 0.01720209895 : 1e9);
    }
}

TEST(OrbitState, RefusesBadElementsAndLeavesOutputs) {
    const double nan = std::nan("");
    const velkar_orbit bad[] = {{0.0, 0.5, 1, 2, 3, 2451545.0},   {-1.0, 0.5, 1, 2, 3, 2451545.0},
                                {1.0, -0.1, 1, 2, 3, 2451545.0},  {1.0, nan, 1, 2, 3, 2451545.0},
                                {1.0, 0.5, nan, 2, 3, 2451545.0}, {1.0, 0.5, 1, 2, 3, INFINITY}};
    for (const velkar_orbit &o : bad) {
        double p[3] = {7, 7, 7}, v[3] = {7, 7, 7};
        EXPECT_EQ(velkar_orbit_state(&o, 2451545.0, p, v), 1);
        EXPECT_EQ(p[0], 7.0);
        EXPECT_EQ(v[2], 7.0);
    }
    const velkar_orbit ok = {1.0, 0.5, 1, 2, 3, 2451545.0};
    double p[3] = {7, 7, 7}, v[3] = {7, 7, 7};
    EXPECT_EQ(velkar_orbit_state(&ok, nan, p, v), 2);
    EXPECT_EQ(p[0], 7.0);
}

// A hyperbola 1e300 days from perihelion is on its asymptote, at the speed
// at infinity, with nothing overflowing on the way.
TEST(OrbitState, FarHyperbolaRunsOnItsAsymptote) {
    const velkar_orbit o = {1.0, 50.0, 1, 2, 3, 2451545.0};
    const double v_inf = std::sqrt(GM * (o.e - 1.0) / o.q);
    for (double dt : {1e300, -1e300, 1e12}) {
        double p[3], v[3];
        ASSERT_EQ(velkar_orbit_state(&o, o.tp + dt, p, v), 0) << dt;
        EXPECT_NEAR(std::hypot(std::hypot(p[0], p[1]), p[2]) / (v_inf * std::fabs(dt)), 1.0, 1e-9);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), v_inf, 1e-12 * v_inf);
    }
}

TEST(OrbitFromMeanAnomaly, RefusesParabolaAndBadAxis) {
    velkar_orbit o = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(velkar_orbit_from_mean_anomaly(2.0, 1.0, 1, 2, 3, 10, 2451545.0, &o), 1);
    EXPECT_EQ(velkar_orbit_from_mean_anomaly(-2.0, 0.5, 1, 2, 3, 10, 2451545.0, &o), 1);
    EXPECT_EQ(velkar_orbit_from_mean_anomaly(0.0, 1.5, 1, 2, 3, 10, 2451545.0, &o), 1);
    EXPECT_EQ(o.q, 9.0);
    ASSERT_EQ(velkar_orbit_from_mean_anomaly(-2.0, 1.5, 1, 2, 3, 10, 2451545.0, &o), 0);
    EXPECT_DOUBLE_EQ(o.q, 1.0);
}

class SmallBodyPlaces : public ::testing::TestWithParam<int> {
   protected:
    void SetUp() override {
        if (!velkar::test::use_de405(DATE)) GTEST_SKIP() << "bundled DE405 not available";
        set_body(0, 3, "Earth", &earth);
    }
    body earth;
};

// A source giving Mars's own barycentric state is placed as Mars is, to
// the bit, in every place and under both models: one pipeline.
TEST_P(SmallBodyPlaces, SourceOfAPlanetIsThePlanetPlace) {
    ModelScope model(GetParam());
    const short mars = 4;
    const velkar_source src = {planet_state, &mars};
    body b;
    set_body(0, mars, "Mars", &b);
    for (int place = VELKAR_APPARENT; place <= VELKAR_LOCAL; ++place) {
        double ra, dec, dis, pra, pdec, pdis;
        ASSERT_EQ(
            velkar::test::planet_place_of(place, DATE, &b, &earth, 69.2, &SITE, &pra, &pdec, &pdis),
            0);
        ASSERT_EQ(velkar_source_place(place, DATE, &src, &earth, 69.2, &SITE, &ra, &dec, &dis), 0);
        EXPECT_EQ(ra, pra) << place;
        EXPECT_EQ(dec, pdec) << place;
        EXPECT_EQ(dis, pdis) << place;
    }
}

// The batch gives the one-body place's rows to the bit, on any number of
// threads, with bad elements refused row by row: the one-double forms at
// a one-double date, the two-part forms at a date with a part one double
// drops; and the two-part place at (tjd, 0) is the one-double place.
TEST_P(SmallBodyPlaces, BatchRowsAreTheOneBodyPlaces) {
    ModelScope model(GetParam());
    std::vector<velkar_orbit> orbits;
    for (int k = 0; k < 600; ++k)
        orbits.push_back({0.5 + 0.01 * k, 0.002 * k, 0.3 * k, 7.0 * k, 11.0 * k, DATE - 3.0 * k});
    orbits[17].q = -1.0;
    orbits[400].tp = std::nan("");
    const size_t n = orbits.size();
    const double day = std::floor(DATE);
    for (const bool two_part : {false, true}) {
        const double tt1 = two_part ? day : DATE, tt2 = two_part ? DATE - day + 3e-11 : 0.0;
        for (int place = VELKAR_APPARENT; place <= VELKAR_LOCAL; ++place) {
            for (int threads : {1, 4, 0}) {
                std::vector<double> ra(n), dec(n), dis(n);
                std::vector<short> st(n);
                const short r =
                    two_part ? velkar_orbit_places_2part(place, tt1, tt2, &earth, 69.2, &SITE, n,
                                                         orbits.data(), ra.data(), dec.data(),
                                                         dis.data(), st.data(), threads)
                             : velkar_orbit_places(place, DATE, &earth, 69.2, &SITE, n,
                                                   orbits.data(), ra.data(), dec.data(), dis.data(),
                                                   st.data(), threads);
                EXPECT_EQ(r, VELKAR_STATUS_BAD_ORBIT);
                for (size_t k = 0; k < n; ++k) {
                    double r1, d1, s1, r2, d2, s2;
                    const short s = velkar_orbit_place_2part(place, tt1, tt2, &orbits[k], &earth,
                                                             69.2, &SITE, &r1, &d1, &s1);
                    ASSERT_EQ(st[k], s) << k;
                    ASSERT_EQ(ra[k], r1) << place << " " << threads << " " << k;
                    ASSERT_EQ(dec[k], d1) << k;
                    ASSERT_EQ(dis[k], s1) << k;
                    if (two_part || threads != 1) continue;
                    ASSERT_EQ(velkar_orbit_place(place, DATE, &orbits[k], &earth, 69.2, &SITE, &r2,
                                                 &d2, &s2),
                              s);
                    ASSERT_EQ(r2, r1) << k;
                    ASSERT_EQ(d2, d1) << k;
                    ASSERT_EQ(s2, s1) << k;
                }
                EXPECT_EQ(st[17], VELKAR_STATUS_BAD_ORBIT);
                EXPECT_EQ(st[400], VELKAR_STATUS_BAD_ORBIT);
            }
        }
    }
}

// A body passing 0.002 AU from the Earth at 10 km/s: its barycentric
// state is the Earth's plus a straight line.
short close_state(const void *, double tdb, double pos[3], double vel[3]) {
    double e_pos[3], e_vel[3];
    const short s = solarsystem(tdb, 3, 0, e_pos, e_vel);
    if (s != 0) return s;
    const double off[3] = {0.0016, 0.001, 0.0006}, dv[3] = {-0.002, 0.005, 0.002};
    for (int k = 0; k < 3; ++k) {
        pos[k] = e_pos[k] + off[k] + dv[k] * (tdb - DATE);
        vel[k] = e_vel[k] + dv[k];
    }
    return 0;
}

// The part of the date one double drops moves the place of a close body
// seen from a site by its motion over that part: under IAU 2006 the
// two-part topocentric place is the one-double place moved at the rate
// the one-double places show around it (some tens of microarcseconds over
// 12 microseconds for this body), to the bit the one-double place at a
// split that sums exactly, and under the classic model the one-double
// place at the rounded sum.
TEST_P(SmallBodyPlaces, TwoPartDateMovesACloseBodyByItsMotion) {
    ModelScope model(GetParam());
    const velkar_source src = {close_state, nullptr};
    const double t0 = 2459215.75, low = 1.4e-10, h = 1e-4;
    const auto place = [&](double tt1, double tt2, double p[2]) {
        double dis;
        ASSERT_EQ(velkar_source_place_2part(VELKAR_TOPOCENTRIC, tt1, tt2, &src, &earth, 69.2, &SITE,
                                            &p[0], &p[1], &dis),
                  0);
    };
    double one[2], exact[2], two[2], before[2], after[2];
    ASSERT_EQ(velkar_source_place(VELKAR_TOPOCENTRIC, t0, &src, &earth, 69.2, &SITE, &one[0],
                                  &one[1], &two[0]),
              0);
    place(2459215.5, 0.25, exact);
    EXPECT_EQ(exact[0], one[0]);
    EXPECT_EQ(exact[1], one[1]);
    place(t0, low, two);
    if (GetParam() == VELKAR_MODEL_IAU1980) {
        EXPECT_EQ(two[0], one[0]);
        EXPECT_EQ(two[1], one[1]);
        return;
    }
    place(t0 - h, 0.0, before);
    place(t0 + h, 0.0, after);
    const double mas_ra = 15e3 * 3600.0 * std::cos(one[1] * DEG), mas_dec = 3.6e6;
    const double moved[2] = {(two[0] - one[0]) * mas_ra, (two[1] - one[1]) * mas_dec};
    const double expected[2] = {(after[0] - before[0]) * mas_ra * low / (2 * h),
                                (after[1] - before[1]) * mas_dec * low / (2 * h)};
    EXPECT_GT(std::hypot(moved[0], moved[1]), 0.02);
    EXPECT_NEAR(moved[0], expected[0], 0.001);
    EXPECT_NEAR(moved[1], expected[1], 0.001);
}

// Sources that fail: on the first request (the geometric place), on a
// later one (a retarded date), or a body receding faster than light, whose
// light time never settles.
struct FailingSource {
    double fail_before;  // TDB dates below this are refused with status 5
    double speed;        // AU/day along x from 3 AU at DATE
};
short failing_state(const void *context, double tdb, double pos[3], double vel[3]) {
    const FailingSource &f = *static_cast<const FailingSource *>(context);
    if (tdb < f.fail_before) return 5;
    pos[0] = 3.0 + f.speed * (tdb - DATE);
    pos[1] = 0.5;
    pos[2] = 0.1;
    vel[0] = f.speed;
    vel[1] = vel[2] = 0.0;
    return 0;
}

TEST_P(SmallBodyPlaces, FailingSourcesGiveThePlanetStatuses) {
    ModelScope model(GetParam());
    const double c = 173.1446;  // AU/day
    const FailingSource first{DATE + 1.0, 0.0}, later{DATE - 1e-6, 0.0}, fast{-INFINITY, 3.0 * c};
    // Expected status and whether dis is zeroed, by place (the planet
    // places' rules: the virtual place keeps dis, the local place keeps it
    // past the first request).
    const struct {
        const FailingSource *src;
        short status;
        bool dis_zeroed[5];
    } cases[] = {{&first, 15, {true, false, true, true, true}},
                 {&later, 15, {true, false, true, true, false}},
                 {&fast, VELKAR_STATUS_NO_LIGHT_TIME, {true, false, true, true, false}}};
    for (const auto &k : cases) {
        const velkar_source src = {failing_state, k.src};
        for (int place = VELKAR_APPARENT; place <= VELKAR_LOCAL; ++place) {
            double ra = 7, dec = 7, dis = 7;
            EXPECT_EQ(velkar_source_place(place, DATE, &src, &earth, 69.2, &SITE, &ra, &dec, &dis),
                      k.status)
                << place;
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
            EXPECT_EQ(dis == 0.0, k.dis_zeroed[place]) << place << " " << k.status;
        }
    }
}

// No Earth state for the date (a date outside the ephemeris): every row
// gets the date's status 12 and zeros, except refused elements, which keep
// their own status, as velkar_orbit_place gives them.
TEST_P(SmallBodyPlaces, BatchWithoutTheDateFailsEveryRow) {
    ModelScope model(GetParam());
    const double outside = 1e9;
    const velkar_orbit orbits[3] = {
        {1.0, 0.5, 1, 2, 3, DATE}, {-1.0, 0.5, 1, 2, 3, DATE}, {2.0, 0.1, 1, 2, 3, DATE}};
    for (int place : {VELKAR_APPARENT, VELKAR_VIRTUAL, VELKAR_TOPOCENTRIC}) {
        double ra[3], dec[3], dis[3] = {7, 7, 7};
        short st[3];
        EXPECT_EQ(velkar_orbit_places(place, outside, &earth, 69.2, &SITE, 3, orbits, ra, dec, dis,
                                      st, 0),
                  12);
        for (int k = 0; k < 3; ++k) {
            double r1, d1, s1 = 7;
            EXPECT_EQ(st[k], velkar_orbit_place(place, outside, &orbits[k], &earth, 69.2, &SITE,
                                                &r1, &d1, &s1));
            EXPECT_EQ(st[k], k == 1 ? VELKAR_STATUS_BAD_ORBIT : 12);
            EXPECT_EQ(ra[k], 0.0);
            EXPECT_EQ(dis[k], s1) << place << " " << k;
        }
    }
}

// Geocentric astrometric and apparent places under IAU 2006/2000A against
// Skyfield's for its own two-body orbits added to the Sun of the same DE405
// (scripts/make_skyfield_small_body_reference.py): an asteroid, a comet, a
// sungrazer near perihelion, a hyperbola passing the Earth.
TEST(SmallBodyPlacesSkyfield, AgreeWithSkyfieldsOrbitsOnDe405) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) +
                     "/tests/data/skyfield_small_body_reference.txt");
    ASSERT_TRUE(in) << "reference table missing";
    ModelScope model(VELKAR_MODEL_IAU2006);
    body earth;
    set_body(0, 3, "Earth", &earth);
    std::string line;
    double worst[2] = {0.0, 0.0};  // astrometric, apparent; arcsec
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string name;
        velkar_orbit o;
        double tjd, ref[5];
        f >> name >> o.q >> o.e >> o.i >> o.node >> o.peri >> o.tp >> tjd;
        for (double &x : ref) f >> x;
        ASSERT_TRUE(f) << line;
        if (!velkar::test::use_de405(tjd)) GTEST_SKIP() << "bundled DE405 not available";
        const int places[2] = {VELKAR_ASTROMETRIC, VELKAR_APPARENT};
        for (int k = 0; k < 2; ++k) {
            double ra, dec, dis;
            ASSERT_EQ(velkar_orbit_place(places[k], tjd, &o, &earth, 0.0, nullptr, &ra, &dec, &dis),
                      0);
            const double d = velkar::test::separation_arcsec(ra, dec, ref[2 * k], ref[2 * k + 1]);
            worst[k] = std::max(worst[k], d);
            // Skyfield's distance is the light-time one, ours the
            // geometric: they differ by the body's motion over the light
            // time (2e-4 AU for the comet).
            EXPECT_NEAR(dis, ref[4], 5e-4) << name;
        }
    }
    // Measured: 3.7e-5 arcsec at most for the asteroid and the comets,
    // 1.1e-4 for the hyperbola 0.15-0.36 AU from the Earth at 45 km/s.
    // Skyfield times its orbits' motion in TT, not TDB: over the weeks
    // from perihelion the two intervals part by a few tenths of a
    // millisecond, some tens of metres of the hyperbola's motion.  Its
    // nutation lacks the IAU 2006 adjustments (a few microarcseconds).
    EXPECT_LT(worst[0], 3e-4);
    EXPECT_LT(worst[1], 3e-4);
}

INSTANTIATE_TEST_SUITE_P(Models, SmallBodyPlaces,
                         ::testing::Values(VELKAR_MODEL_IAU1980, VELKAR_MODEL_IAU2006));

TEST(SmallBodyPlacesArguments, RefusedWithNothingWritten) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    const velkar_orbit o = {1.0, 0.5, 1, 2, 3, DATE};
    velkar_source src;
    velkar_orbit_source(&o, &src);
    const velkar_source no_fn = {nullptr, nullptr};
    double ra = 7, dec = 7, dis = 7;
    short st = 7;
    EXPECT_EQ(velkar_source_place(5, DATE, &src, &earth, 0, &SITE, &ra, &dec, &dis),
              VELKAR_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(velkar_source_place(0, DATE, nullptr, &earth, 0, &SITE, &ra, &dec, &dis),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_source_place(0, DATE, &no_fn, &earth, 0, &SITE, &ra, &dec, &dis),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_source_place(3, DATE, &src, &earth, 0, nullptr, &ra, &dec, &dis),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_orbit_place(0, DATE, nullptr, &earth, 0, &SITE, &ra, &dec, &dis),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_orbit_places(0, DATE, &earth, 0, &SITE, 1, &o, &ra, &dec, &dis, &st, -1),
              VELKAR_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(velkar_orbit_places(4, DATE, &earth, 0, nullptr, 1, &o, &ra, &dec, &dis, &st, 1),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_orbit_places(0, DATE, &earth, 0, &SITE, 1, nullptr, &ra, &dec, &dis, &st, 1),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(ra, 7.0);
    EXPECT_EQ(dis, 7.0);
    EXPECT_EQ(st, 7);
    EXPECT_EQ(velkar_orbit_places(0, DATE, &earth, 0, &SITE, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 1),
              0);
}

}  // namespace

// Small bodies: two-body motion from elements, and the places of a body
// from a supplied state or from elements, against the planet places'
// pipeline on the bundled DE405 file.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bundled_ephemeris.h"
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

typedef short (*PlanetPlace)(double, const body *, const body *, double, const site_info *,
                             double *, double *, double *);

short planet_place_of(int place, double tjd, const body *b, const body *earth, double *ra,
                      double *dec, double *dis) {
    switch (place) {
        case VELKAR_APPARENT:
            return app_planet(tjd, b, earth, ra, dec, dis);
        case VELKAR_VIRTUAL:
            return virtual_planet(tjd, b, earth, ra, dec, dis);
        case VELKAR_ASTROMETRIC:
            return astro_planet(tjd, b, earth, ra, dec, dis);
        case VELKAR_TOPOCENTRIC:
            return topo_planet(tjd, b, earth, 69.2, &SITE, ra, dec, dis);
        default:
            return local_planet(tjd, b, earth, 69.2, &SITE, ra, dec, dis);
    }
}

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
        ASSERT_EQ(planet_place_of(place, DATE, &b, &earth, &pra, &pdec, &pdis), 0);
        ASSERT_EQ(velkar_source_place(place, DATE, &src, &earth, 69.2, &SITE, &ra, &dec, &dis), 0);
        EXPECT_EQ(ra, pra) << place;
        EXPECT_EQ(dec, pdec) << place;
        EXPECT_EQ(dis, pdis) << place;
    }
}

// The batch gives velkar_orbit_place's rows to the bit, on any number of
// threads, with bad elements refused row by row.
TEST_P(SmallBodyPlaces, BatchRowsAreTheOneBodyPlaces) {
    ModelScope model(GetParam());
    std::vector<velkar_orbit> orbits;
    for (int k = 0; k < 600; ++k)
        orbits.push_back({0.5 + 0.01 * k, 0.002 * k, 0.3 * k, 7.0 * k, 11.0 * k, DATE - 3.0 * k});
    orbits[17].q = -1.0;
    orbits[400].tp = std::nan("");
    const size_t n = orbits.size();
    for (int place = VELKAR_APPARENT; place <= VELKAR_LOCAL; ++place) {
        for (int threads : {1, 4, 0}) {
            std::vector<double> ra(n), dec(n), dis(n);
            std::vector<short> st(n);
            EXPECT_EQ(velkar_orbit_places(place, DATE, &earth, 69.2, &SITE, n, orbits.data(),
                                          ra.data(), dec.data(), dis.data(), st.data(), threads),
                      VELKAR_STATUS_BAD_ORBIT);
            for (size_t k = 0; k < n; ++k) {
                double r1, d1, s1;
                const short s =
                    velkar_orbit_place(place, DATE, &orbits[k], &earth, 69.2, &SITE, &r1, &d1, &s1);
                ASSERT_EQ(st[k], s) << k;
                ASSERT_EQ(ra[k], r1) << place << " " << threads << " " << k;
                ASSERT_EQ(dec[k], d1) << k;
                ASSERT_EQ(dis[k], s1) << k;
            }
            EXPECT_EQ(st[17], VELKAR_STATUS_BAD_ORBIT);
            EXPECT_EQ(st[400], VELKAR_STATUS_BAD_ORBIT);
        }
    }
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

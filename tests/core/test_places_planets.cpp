// Planet places on the bundled DE405 ephemeris against a pipeline built
// from ERFA's primitives with its own light-time iteration, for the Sun,
// the Moon and the planets, from the Earth's centre and from sites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "bundled_ephemeris.h"
#include "places_support.h"

#ifdef VELKAR_HAVE_ERFA

namespace {

using namespace velkar::test;

const double DATES[] = {2442413.5, 2451545.0, 2459215.541666667, 2469320.5};
const double ZERO[3] = {0.0, 0.0, 0.0};
const char *NAMES[] = {"",       "Mercury", "Venus",   "Earth", "Mars", "Jupiter",
                       "Saturn", "Uranus",  "Neptune", "Pluto", "Sun",  "Moon"};

typedef short (*GeoPlace)(double, const body *, const body *, double *, double *, double *);

// Measured differences from the reference over the four dates, in arcsec:
//  - the Moon: up to 1.25e-3 in every reach.  The light-time iteration
//    stops when two retarded dates agree to 1e-8 day; for the Moon that
//    happens after the first pass, whose retarded date is still 1.5e-9 day
//    (130 microseconds) early, and the Moon's 30 km/s barycentric motion
//    moves it 4 m in that time.  With the same stopping rule the
//    reference agrees to 1e-6.
//  - the planets and the Sun: up to 1.09e-6 (astrometric) and 1.57e-6
//    (virtual, apparent), both for Venus.  A retarded Julian date held in
//    one double is resolved to 4.7e-10 day (40 microseconds), in which
//    Venus moves 1.4 m: the two iterations end one unit apart.  The
//    finite-distance deflection and the aberration add nothing visible
//    (eraLd and eraAb differ from ours by < 1e-7 of their effect).
//  - dis: the geometric distance to 2e-16 relative.
TEST(PlanetPlaces, AgreeWithErfaPipeline) {
    const GeoPlace fn[3] = {astro_planet, virtual_planet, app_planet};
    const RefReach reach[3] = {REF_ASTROMETRIC, REF_VIRTUAL, REF_APPARENT};
    double worst[3] = {0, 0, 0}, moon = 0.0;
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd));
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        for (short n = 1; n <= 11; ++n) {
            if (n == 3) continue;
            body b;
            set_body(0, n, NAMES[n], &b);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << NAMES[n] << " at " << tjd << " reach " << k);
                double ra, dec, dis, rra, rdec, rdis;
                ASSERT_EQ(fn[k](tjd, &b, &earth, &ra, &dec, &dis), 0);
                ASSERT_TRUE(ref_planet(es, n, reach[k], ZERO, ZERO, &rra, &rdec, &rdis));
                const double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, n == 11 ? 1.4e-3 : 2e-6);
                EXPECT_NEAR(dis, rdis, 1e-15 * rdis);
                if (n != 11) worst[k] = std::fmax(worst[k], d);
                moon = n == 11 ? std::fmax(moon, d) : moon;
            }
        }
    }
    std::printf(
        "largest difference from ERFA (arcsec): Moon %.3g; others astrometric %.3g "
        "virtual %.3g apparent %.3g\n",
        moon, worst[0], worst[1], worst[2]);
}

// From a site: the Moon's diurnal parallax reaches a degree.  Reference:
// the same pipeline for an observer displaced and moving with eraPvtob's
// site vectors at the IAU 1982/1994 apparent sidereal time.  Measured:
// the Moon's light-time term as from the geocentre (up to 1.3e-3 arcsec),
// 5.6e-7 arcsec for the Sun and Mars (as from the geocentre: the site
// models, ellipsoid, rotation rate and sidereal time, agree to millimetres).
TEST(PlanetPlaces, TopocentricAndLocalAgreeWithErfaPipeline) {
    const site_info sites[] = {
        {0.0, 0.0, 0.0, 10.0, 1010.0},
        {-30.24, -70.74, 2200.0, 10.0, 780.0},
        {51.48, -0.0015, 46.0, 10.0, 1010.0},
        {69.0, 160.0, 3000.0, 10.0, 1010.0},
    };
    const double delta_t = 67.0;
    body earth;
    set_body(0, 3, "Earth", &earth);
    double worst[2] = {0.0, 0.0}, largest_parallax = 0.0;
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd));
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        for (const site_info &site : sites) {
            double dp[3], dv[3];
            ref_site(tjd, es.tdb, delta_t, site, dp, dv);
            for (short n : {short(11), short(4), short(10)}) {
                SCOPED_TRACE(::testing::Message()
                             << NAMES[n] << " at " << tjd << " latitude " << site.latitude);
                body b;
                set_body(0, n, NAMES[n], &b);
                double ra, dec, dis, rra, rdec, rdis, ara, adec, adis;
                ASSERT_EQ(topo_planet(tjd, &b, &earth, delta_t, &site, &ra, &dec, &dis), 0);
                ASSERT_TRUE(ref_planet(es, n, REF_APPARENT, dp, dv, &rra, &rdec, &rdis));
                const double tol = n == 11 ? 1.4e-3 : 2e-6;
                double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, tol);
                EXPECT_NEAR(dis, rdis, 3e-13);  // measured 1.5e-13 AU, 2 cm
                worst[n == 11] = std::fmax(worst[n == 11], d);
                ASSERT_EQ(app_planet(tjd, &b, &earth, &ara, &adec, &adis), 0);
                largest_parallax =
                    std::fmax(largest_parallax, separation_arcsec(ra, dec, ara, adec));

                ASSERT_EQ(local_planet(tjd, &b, &earth, delta_t, &site, &ra, &dec, &dis), 0);
                ASSERT_TRUE(ref_planet(es, n, REF_VIRTUAL, dp, dv, &rra, &rdec, &rdis));
                d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, tol);
                worst[n == 11] = std::fmax(worst[n == 11], d);
            }
        }
    }
    std::printf(
        "topocentric shift up to %.1f arcsec; differs from ERFA by at most %.3g arcsec "
        "(Moon), %.3g arcsec (Sun, Mars)\n",
        largest_parallax, worst[1], worst[0]);
}

}  // namespace

#endif

// Planet places on the bundled DE405 ephemeris against a pipeline built
// from ERFA's primitives with its own light-time iteration, for the Sun,
// the Moon and the planets, from the Earth's centre and from sites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "places_support.h"

#if defined(VELKAR_HAVE_ERFA) && defined(VELKAR_HAVE_EPHEM_LOADER)

namespace {

using namespace places_test;

const double DATES[] = {2442413.5, 2451545.0, 2459215.541666667, 2469320.5};
const double ZERO[3] = {0.0, 0.0, 0.0};
const char *NAMES[] = {"", "Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn",
                       "Uranus", "Neptune", "Pluto", "Sun", "Moon"};

typedef short (*GeoPlace)(double, const body *, const body *, double *, double *, double *);

// Measured differences from the reference, over the four dates:
//  - astrometric: at most 3e-7 arcsec (Mercury); the light-time iteration
//    stops within 1e-8 day, the reference converges fully.
//  - virtual and apparent: at most 3e-7 arcsec for the planets and the
//    Moon, and the Sun (no deflection on either side) alike: the
//    finite-distance deflection agrees with eraLd to first order, and the
//    aberration with eraAb but for its 2e-12 rad gravitational term.
//  - dis: equal to the geometric distance to 1e-15 relative.
TEST(PlanetPlaces, AgreeWithErfaPipeline) {
    const GeoPlace fn[3] = {astro_planet, virtual_planet, app_planet};
    const RefReach reach[3] = {REF_ASTROMETRIC, REF_VIRTUAL, REF_APPARENT};
    double worst[3] = {0, 0, 0};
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
                EXPECT_LT(d, 1e-6);
                EXPECT_NEAR(dis, rdis, 2e-15 * rdis);
                worst[k] = std::fmax(worst[k], d);
            }
        }
    }
    std::printf("largest difference from ERFA (arcsec): astrometric %.3g virtual %.3g apparent %.3g\n",
                worst[0], worst[1], worst[2]);
}

// From a site: the Moon's diurnal parallax reaches a degree.  Reference:
// the same pipeline for an observer displaced and moving with eraPvtob's
// site vectors at the IAU 1982/1994 apparent sidereal time.  Measured:
// at most 2e-6 arcsec for the Moon, the site models (ellipsoid, rotation
// rate, sidereal time) agreeing to a few millimetres.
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
    double worst = 0.0, largest_parallax = 0.0;
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd));
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        for (const site_info &site : sites) {
            double dp[3], dv[3];
            ref_site(tjd, es.tdb, delta_t, site, dp, dv);
            for (short n : {short(11), short(4), short(10)}) {
                SCOPED_TRACE(::testing::Message() << NAMES[n] << " at " << tjd << " latitude "
                                                  << site.latitude);
                body b;
                set_body(0, n, NAMES[n], &b);
                double ra, dec, dis, rra, rdec, rdis, ara, adec, adis;
                ASSERT_EQ(topo_planet(tjd, &b, &earth, delta_t, &site, &ra, &dec, &dis), 0);
                ASSERT_TRUE(ref_planet(es, n, REF_APPARENT, dp, dv, &rra, &rdec, &rdis));
                double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, 1e-5);
                EXPECT_NEAR(dis, rdis, 1e-12 * rdis);
                worst = std::fmax(worst, d);
                ASSERT_EQ(app_planet(tjd, &b, &earth, &ara, &adec, &adis), 0);
                largest_parallax =
                    std::fmax(largest_parallax, separation_arcsec(ra, dec, ara, adec));

                ASSERT_EQ(local_planet(tjd, &b, &earth, delta_t, &site, &ra, &dec, &dis), 0);
                ASSERT_TRUE(ref_planet(es, n, REF_VIRTUAL, dp, dv, &rra, &rdec, &rdis));
                d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, 1e-5);
                worst = std::fmax(worst, d);
            }
        }
    }
    std::printf("topocentric shift up to %.1f arcsec, differs from ERFA by at most %.3g arcsec\n",
                largest_parallax, worst);
}

}  // namespace

#endif

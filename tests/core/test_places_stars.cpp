// Star places on the bundled DE405 ephemeris against a reference assembled
// from ERFA's primitives with the same Earth state, the topocentric
// correction against the diurnal effects expected for a site, and the mean
// place search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "bundled_ephemeris.h"
#include "places_support.h"

#ifdef VELKAR_HAVE_ERFA

namespace {

using namespace velkar::test;

// A catalog entry from Hipparcos-style values: ra, dec in degrees (ICRS,
// J2000.0), proper motions in mas/yr (pm_ra along the great circle),
// parallax in mas, radial velocity in km/s.
struct Star {
    const char *name;
    double ra_deg, dec_deg, pmra_cosd, pmdec, plx_mas, rv;
};
const Star STARS[] = {
    {"Sirius", 101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50},
    {"Arcturus", 213.91530029, 19.18240916, -1093.39, -2000.06, 88.83, -5.19},
    {"Polaris", 37.95456067, 89.26410897, 44.48, -11.85, 7.54, -16.42},
    {"Barnard", 269.45207511, 4.69339088, -798.58, 10328.12, 548.31, -110.51},
    {"Vega", 279.23473479, 38.78368896, 200.94, 286.23, 130.23, -13.90},
    {"Canopus", 95.98795782, -52.69566138, 19.93, 23.24, 10.55, 20.30},
    {"Acrux", 186.64956425, -63.09909286, -35.83, -14.86, 10.13, -11.20},
};

cat_entry entry(const Star &s) {
    cat_entry c;
    const double cosd = std::cos(s.dec_deg * DEG2RAD);
    // Seconds of time and arcseconds per Julian century.
    const double pm_ra = s.pmra_cosd / cosd / 15.0 / 1000.0 * 100.0;
    const double pm_dec = s.pmdec / 1000.0 * 100.0;
    make_cat_entry("HIP", s.name, 0, s.ra_deg / 15.0, s.dec_deg, pm_ra, pm_dec, s.plx_mas / 1000.0,
                   s.rv, &c);
    return c;
}

// TT dates: 1975, 2000, 2021 (an hour off midnight), 2049.
const double DATES[] = {2442413.5, 2451545.0, 2459215.541666667, 2469320.5};
const double ZERO[3] = {0.0, 0.0, 0.0};

// Measured over the four dates, in arcsec:
//  - astrometric: up to 1.41e-4 (Barnard's star), 2.2e-5 (Arcturus),
//    1.6e-5 (Sirius), 1-3e-7 for the slow stars.  eraPmpx also moves the
//    star over the light time across the Earth's orbit (the Roemer delay,
//    up to 500 s) and ours does not: Barnard's 10.4 arcsec/yr times 500 s
//    is 1.6e-4.
//  - virtual: the same plus at most 5e-7, which is eraAb's gravitational
//    term (ERFA_SRS / s times v/c, 2.4e-12 rad); the deflections agree to
//    1e-8 of their size.
//  - apparent: as virtual to 1e-8; the precession-nutation rotations
//    (ours by formula, ERFA's by matrices) agree to better than 1e-8.
// Tolerance: each star's proper motion times 500 s, plus 1e-6.
TEST(StarPlaces, AgreeWithErfaPipeline) {
    double worst[3] = {0, 0, 0};
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd)) << tjd;
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        body earth;
        set_body(0, 3, "Earth", &earth);
        for (const Star &s : STARS) {
            SCOPED_TRACE(::testing::Message() << s.name << " at " << tjd);
            const cat_entry c = entry(s);
            const double pm = std::hypot(s.pmra_cosd, s.pmdec) / 1000.0;  // arcsec/yr
            const double tol = pm * 500.0 / (86400.0 * 365.25) + 1e-6;
            double ra, dec, rra, rdec;
            short (*fn[3])(double, const body *, const cat_entry *, double *, double *) = {
                astro_star, virtual_star, app_star};
            const RefReach reach[3] = {REF_ASTROMETRIC, REF_VIRTUAL, REF_APPARENT};
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(fn[k](tjd, &earth, &c, &ra, &dec), 0);
                ref_star(es, c, reach[k], ZERO, ZERO, &rra, &rdec);
                const double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, tol) << "reach " << k;
                EXPECT_GE(ra, 0.0);
                EXPECT_LT(ra, 24.0);
                worst[k] = std::fmax(worst[k], d);
            }
        }
    }
    std::printf(
        "largest difference from ERFA (arcsec): astrometric %.3g virtual %.3g apparent %.3g\n",
        worst[0], worst[1], worst[2]);
}

// The shift from place 1 to place 2 against the reference shift, as
// vectors on the sky in arcseconds: the size of our shift and the length of
// its difference from the reference's.
void shift_difference(double ra1, double dec1, double ra2, double dec2, double rra1, double rdec1,
                      double rra2, double rdec2, double *size, double *diff) {
    const double k = 15.0 * 3600.0 * std::cos(dec1 * DEG2RAD);
    const double ours[2] = {(ra2 - ra1) * k, (dec2 - dec1) * 3600.0};
    const double ref[2] = {(rra2 - rra1) * k, (rdec2 - rdec1) * 3600.0};
    *size = std::hypot(ours[0], ours[1]);
    *diff = std::hypot(ours[0] - ref[0], ours[1] - ref[1]);
}

// The topocentric place differs from the apparent one by the diurnal
// aberration (up to 0.32 arcsec at the equator) and the diurnal parallax
// (below 1e-5 arcsec for a star).  Reference: the same ERFA pipeline for an
// observer displaced and moving with the site's vectors from eraPvtob at
// the IAU 1982/1994 apparent sidereal time.  Measured: the two shifts
// (topocentric minus apparent, local minus virtual) agree to 2.5e-8 arcsec,
// under 1e-7 of their size: the site models (ellipsoid, rotation rate,
// sidereal time) and the differencing of the angles.
TEST(StarPlaces, TopocentricCorrectionIsTheDiurnalEffect) {
    const site_info sites[] = {
        {0.0, 0.0, 0.0, 10.0, 1010.0},
        {-30.24, -70.74, 2200.0, 10.0, 780.0},
        {51.48, -0.0015, 46.0, 10.0, 1010.0},
        {78.2, 15.6, 10.0, 10.0, 1010.0},
    };
    const double tjd = 2459215.541666667, delta_t = 69.36;
    ASSERT_TRUE(use_de405(tjd));
    EarthState es;
    ASSERT_TRUE(earth_state(tjd, es));
    body earth;
    set_body(0, 3, "Earth", &earth);
    double largest = 0.0, worst = 0.0;
    for (const site_info &site : sites) {
        double dp[3], dv[3];
        ref_site(tjd, es.tdb, delta_t, site, dp, dv);
        for (const Star &s : STARS) {
            SCOPED_TRACE(::testing::Message() << s.name << " at latitude " << site.latitude);
            const cat_entry c = entry(s);
            double ra, dec, tra, tdec, rra, rdec, rtra, rtdec;
            ASSERT_EQ(app_star(tjd, &earth, &c, &ra, &dec), 0);
            ASSERT_EQ(topo_star(tjd, &earth, delta_t, &c, &site, &tra, &tdec), 0);
            ref_star(es, c, REF_APPARENT, ZERO, ZERO, &rra, &rdec);
            ref_star(es, c, REF_APPARENT, dp, dv, &rtra, &rtdec);
            double size, diff;
            shift_difference(ra, dec, tra, tdec, rra, rdec, rtra, rtdec, &size, &diff);
            EXPECT_LT(size, 0.33);
            EXPECT_LT(diff, 4e-8);
            largest = std::fmax(largest, size);
            worst = std::fmax(worst, diff);
            // local_star: the same observer, without precession and nutation.
            double vra, vdec, lra, ldec, rvra, rvdec, rlra, rldec;
            ASSERT_EQ(virtual_star(tjd, &earth, &c, &vra, &vdec), 0);
            ASSERT_EQ(local_star(tjd, &earth, delta_t, &c, &site, &lra, &ldec), 0);
            ref_star(es, c, REF_VIRTUAL, ZERO, ZERO, &rvra, &rvdec);
            ref_star(es, c, REF_VIRTUAL, dp, dv, &rlra, &rldec);
            shift_difference(vra, vdec, lra, ldec, rvra, rvdec, rlra, rldec, &size, &diff);
            EXPECT_LT(diff, 4e-8);
            worst = std::fmax(worst, diff);
        }
    }
    std::printf("diurnal shift up to %.3f arcsec, differs from ERFA by at most %.2g arcsec\n",
                largest, worst);
}

// The mean place search inverts app_star: round trips, the 0/24 hour
// boundary in both directions, and ra = 24 taken as 0.
TEST(MeanStar, InvertsTheApparentPlace) {
    struct Case {
        double tjd, mean_ra, mean_dec;
    } cases[] = {
        {2451545.0, 6.75, -16.7},  {2459215.5, 14.26, 19.18},
        {2459215.5, 2.53, 89.26},   // near the pole
        {2459215.5, 23.995, 10.0},  // apparent just past 0 h
        {2442413.5, 0.004, -20.0},  // apparent just below 24 h
    };
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mean_ra << " " << c.mean_dec << " at " << c.tjd);
        ASSERT_TRUE(use_de405(c.tjd));
        cat_entry e;
        make_cat_entry("CAT", "dummy", 0, c.mean_ra, c.mean_dec, 0, 0, 0, 0, &e);
        double ara, adec, mra, mdec;
        ASSERT_EQ(app_star(c.tjd, &earth, &e, &ara, &adec), 0);
        ASSERT_EQ(mean_star(c.tjd, &earth, ara, adec, &mra, &mdec), 0);
        EXPECT_GE(mra, 0.0);
        EXPECT_LT(mra, 24.0);
        double dra = mra - c.mean_ra;
        dra -= 24.0 * std::round(dra / 24.0);
        // Either coordinate meeting its tolerance ends the search.
        EXPECT_TRUE(std::fabs(dra) < 2e-10 || std::fabs(mdec - c.mean_dec) < 2e-9)
            << dra << " " << mdec - c.mean_dec;
        EXPECT_LT(separation_arcsec(mra, mdec, c.mean_ra, c.mean_dec), 1e-3);
        // The same apparent place given as ra + 24 when it is 0.
        if (c.mean_ra == 23.995) {
            ASSERT_LT(ara, 1.0);
            double m2, d2;
            ASSERT_EQ(mean_star(c.tjd, &earth, ara + 24.0, adec, &m2, &d2), 0);
            EXPECT_NEAR(m2, mra, 1e-9);
        }
    }
    // 0.1 degree from the pole, 49 years of precession turn the right
    // ascension by tens of degrees: the fixed-point search does not settle
    // within its 20 evaluations and reports it.
    {
        ASSERT_TRUE(use_de405(2469320.5));
        double m = 7, n = 7;
        EXPECT_EQ(mean_star(2469320.5, &earth, 12.0, -89.9, &m, &n), 1);
        EXPECT_EQ(m, 0.0);
        EXPECT_EQ(n, 0.0);
    }
    // A right ascension given whole turns away from [0, 24) is the same
    // hour: 24 is 0 h, and 48 or -30 h come back reduced (the search ends on
    // the declination while the right ascension is still turns away).
    struct Turn {
        double ra, same;
    } turns[] = {{24.0, 0.0}, {48.0, 0.0}, {-30.0, 18.0}, {-1.0, 23.0}, {30.0, 6.0}};
    for (const Turn &t : turns) {
        double a, b, m, n;
        ASSERT_EQ(mean_star(2459215.5, &earth, t.ra, 5.0, &a, &b), 0) << t.ra;
        ASSERT_EQ(mean_star(2459215.5, &earth, t.same, 5.0, &m, &n), 0);
        EXPECT_GE(a, 0.0) << t.ra;
        EXPECT_LT(a, 24.0) << t.ra;
        EXPECT_NEAR(a, m, 1e-9) << t.ra;
        EXPECT_NEAR(b, n, 1e-9) << t.ra;
    }
}

}  // namespace

#endif

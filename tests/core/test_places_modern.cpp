// Places and horizon coordinates under the IAU 2006/2000A models, on the
// bundled DE405, against ERFA pipelines on the same Earth state: stars by
// eraApcs and eraAtciq (GCRS) and then the equinox-based matrix
// eraPnm06a; the Sun, Moon and planets by ERFA's deflection and aberration
// with their own light-time iteration, then eraPnm06a; sites by eraPvtob at
// the IAU 2006 apparent sidereal time; the horizon by eraHd2ae.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bundled_ephemeris.h"
#include "places_support.h"

#ifdef VELKAR_HAVE_ERFA

namespace {

using namespace velkar::test;

// The modern models for the life of the guard.
struct Modern {
    Modern() { velkar_set_model(VELKAR_MODEL_IAU2006); }
    ~Modern() { velkar_set_model(VELKAR_MODEL_IAU1980); }
};

struct Star {
    const char *name;
    double ra_deg, dec_deg, pmra_cosd, pmdec, plx_mas, rv;
};
const Star STARS[] = {
    {"Sirius", 101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50},
    {"Arcturus", 213.91530029, 19.18240916, -1093.39, -2000.06, 88.83, -5.19},
    {"Polaris", 37.95456067, 89.26410897, 44.48, -11.85, 7.54, -16.42},
    {"Barnard", 269.45207511, 4.69339088, -798.58, 10328.12, 548.31, -110.51},
    {"Canopus", 95.98795782, -52.69566138, 19.93, 23.24, 10.55, 20.30},
};

cat_entry entry(const Star &s) {
    cat_entry c;
    const double cosd = std::cos(s.dec_deg * DEG2RAD);
    make_cat_entry("HIP", s.name, 0, s.ra_deg / 15.0, s.dec_deg,
                   s.pmra_cosd / cosd / 15.0 / 1000.0 * 100.0, s.pmdec / 1000.0 * 100.0,
                   s.plx_mas / 1000.0, s.rv, &c);
    return c;
}

const double DATES[] = {2442413.5, 2451545.0, 2459215.541666667, 2469320.5};
const double ZERO[3] = {0.0, 0.0, 0.0};
const site_info SITES[] = {
    {0.0, 0.0, 0.0, 10.0, 1010.0},
    {-30.24, -70.74, 2200.0, 10.0, 780.0},
    {51.48, -0.0015, 46.0, 10.0, 1010.0},
    {69.0, 160.0, 3000.0, 10.0, 1010.0},
};

// A GCRS direction to right ascension and declination on the true equator
// and equinox of TT date tjd by the IAU 2006/2000A matrix.
void to_true(double tjd, const double p[3], double *ra, double *dec) {
    double r[3][3], w[3], a, d, q[3] = {p[0], p[1], p[2]};
    eraPnm06a(tjd, 0.0, r);
    eraRxp(r, q, w);
    eraC2s(w, &a, &d);
    *ra = eraAnp(a) * ERFA_DR2D / 15.0;
    *dec = d * ERFA_DR2D;
}

// The site's geocentric position (AU) and velocity (AU/day) in the GCRS:
// eraPvtob at the IAU 2006 apparent sidereal time (equinox-based, so the
// vectors are on the true equator and equinox), then the transposed
// matrix.
void site_gcrs(double tjd, double delta_t, const site_info &s, double pos[3], double vel[3]) {
    const double ut1 = tjd - delta_t / 86400.0;
    double pv[2][3], r[3][3], p[3], v[3];
    eraPvtob(s.longitude * ERFA_DD2R, s.latitude * ERFA_DD2R, s.height, 0.0, 0.0, 0.0,
             eraGst06a(ut1, 0.0, tjd, 0.0), pv);
    for (int i = 0; i < 3; ++i) {
        p[i] = pv[0][i] / ERFA_DAU;
        v[i] = pv[1][i] / ERFA_DAU * ERFA_DAYSEC;
    }
    eraPnm06a(tjd, 0.0, r);
    eraTrxp(r, p, pos);
    eraTrxp(r, v, vel);
}

// A star's apparent place by eraApcs (observer at the geocentre displaced
// by the site vectors dp, dv) and eraAtciq, then the equinox-based matrix.
void erfa_star(double tjd, const EarthState &es, const cat_entry &c, const double dp[3],
               const double dv[3], double *ra, double *dec) {
    double pv[2][3], ebpv[2][3], ehp[3];
    for (int i = 0; i < 3; ++i) {
        pv[0][i] = dp[i] * ERFA_DAU;
        pv[1][i] = dv[i] * ERFA_DAU / ERFA_DAYSEC;
        ebpv[0][i] = es.pb[i];
        ebpv[1][i] = es.vb[i];
        ehp[i] = es.ph[i];
    }
    eraASTROM astrom;
    eraApcs(es.tdb, 0.0, pv, ebpv, ehp, &astrom);
    const double pr = c.pm_ra * 15.0 / 100.0 * ERFA_DAS2R;
    const double pd = c.pm_dec / 100.0 * ERFA_DAS2R;
    double ri, di, u[3];
    eraAtciq(c.ra * 15.0 * ERFA_DD2R, c.dec * ERFA_DD2R, pr, pd, c.parallax, c.radial_velocity,
             &astrom, &ri, &di);
    eraS2c(ri, di, u);
    to_true(tjd, u, ra, dec);
}

// A body's apparent place: the GCRS direction of the reference pipeline of
// the classic tests (deflection and aberration, the body's light time
// converged), then the equinox-based matrix.
bool erfa_planet(double tjd, const EarthState &es, short n, const double dp[3], const double dv[3],
                 double *ra, double *dec) {
    double vra, vdec, dis, u[3];
    if (!ref_planet(es, n, REF_VIRTUAL, dp, dv, &vra, &vdec, &dis)) return false;
    eraS2c(vra * 15.0 * ERFA_DD2R, vdec * ERFA_DD2R, u);
    to_true(tjd, u, ra, dec);
    return true;
}

// Measured over the four dates (arcsec): stars 1.41e-4 (Barnard's star: the
// Roemer delay eraAtciq allows for, as in the classic tests), apparent and
// topocentric alike; planets and the Sun 1.57e-6 apparent, 5.6e-7
// topocentric (Mars, Sun); the classic models differ from the modern ones by
// up to 0.13 arcsec over these dates (1975-2049).  The Moon
// differs by the stopping rule of the light-time iteration (1.3e-3 arcsec,
// as under the classic models): for it the change from the classic to the
// modern models is compared, ours against ERFA's.
TEST(ModernPlaces, StarsAgreeWithErfaPipeline) {
    Modern m;
    double worst = 0.0, worst_topo = 0.0, classic_gap = 0.0;
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd));
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        for (const Star &s : STARS) {
            SCOPED_TRACE(::testing::Message() << s.name << " at " << tjd);
            const cat_entry c = entry(s);
            double ra, dec, rra, rdec;
            ASSERT_EQ(app_star(tjd, &earth, &c, &ra, &dec), 0);
            erfa_star(tjd, es, c, ZERO, ZERO, &rra, &rdec);
            double d = separation_arcsec(ra, dec, rra, rdec);
            EXPECT_LT(d, 2e-4);
            worst = std::fmax(worst, d);

            velkar_set_model(VELKAR_MODEL_IAU1980);
            double cra, cdec;
            ASSERT_EQ(app_star(tjd, &earth, &c, &cra, &cdec), 0);
            velkar_set_model(VELKAR_MODEL_IAU2006);
            classic_gap = std::fmax(classic_gap, separation_arcsec(ra, dec, cra, cdec));

            for (const site_info &site : SITES) {
                double dp[3], dv[3];
                site_gcrs(tjd, 69.0, site, dp, dv);
                ASSERT_EQ(topo_star(tjd, &earth, 69.0, &c, &site, &ra, &dec), 0);
                erfa_star(tjd, es, c, dp, dv, &rra, &rdec);
                d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, 2e-4) << site.latitude;
                worst_topo = std::fmax(worst_topo, d);
            }
        }
    }
    std::printf(
        "IAU 2006 star places vs ERFA (arcsec): apparent %.3g, topocentric %.3g; "
        "classic models differ by up to %.3g\n",
        worst, worst_topo, classic_gap);
}

TEST(ModernPlaces, PlanetsAgreeWithErfaPipeline) {
    Modern m;
    const char *names[] = {"",       "Mercury", "Venus",   "Earth", "Mars", "Jupiter",
                           "Saturn", "Uranus",  "Neptune", "Pluto", "Sun",  "Moon"};
    double worst = 0.0, worst_topo = 0.0, moon = 0.0;
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (double tjd : DATES) {
        ASSERT_TRUE(use_de405(tjd));
        EarthState es;
        ASSERT_TRUE(earth_state(tjd, es));
        for (short n = 1; n <= 11; ++n) {
            if (n == 3) continue;
            SCOPED_TRACE(::testing::Message() << names[n] << " at " << tjd);
            body b;
            set_body(0, n, names[n], &b);
            double ra, dec, dis, rra, rdec;
            ASSERT_EQ(app_planet(tjd, &b, &earth, &ra, &dec, &dis), 0);
            ASSERT_TRUE(erfa_planet(tjd, es, n, ZERO, ZERO, &rra, &rdec));
            if (n != 11) {
                const double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, 2e-4);
                worst = std::fmax(worst, d);
            } else {
                // The change of models, ours against ERFA's.
                velkar_set_model(VELKAR_MODEL_IAU1980);
                double cra, cdec, cdis, kra, kdec, kdis;
                ASSERT_EQ(app_planet(tjd, &b, &earth, &cra, &cdec, &cdis), 0);
                velkar_set_model(VELKAR_MODEL_IAU2006);
                ASSERT_TRUE(ref_planet(es, n, REF_APPARENT, ZERO, ZERO, &kra, &kdec, &kdis));
                const double ours[2] = {(ra - cra) * 54000.0 * std::cos(dec * DEG2RAD),
                                        (dec - cdec) * 3600.0};
                const double ref[2] = {(rra - kra) * 54000.0 * std::cos(dec * DEG2RAD),
                                       (rdec - kdec) * 3600.0};
                const double d = std::hypot(ours[0] - ref[0], ours[1] - ref[1]);
                EXPECT_LT(d, 2e-4);
                moon = std::fmax(moon, d);
            }
        }
        for (const site_info &site : SITES) {
            double dp[3], dv[3];
            site_gcrs(tjd, 69.0, site, dp, dv);
            for (short n : {short(4), short(10)}) {
                body b;
                set_body(0, n, names[n], &b);
                double ra, dec, dis, rra, rdec;
                ASSERT_EQ(topo_planet(tjd, &b, &earth, 69.0, &site, &ra, &dec, &dis), 0);
                ASSERT_TRUE(erfa_planet(tjd, es, n, dp, dv, &rra, &rdec));
                const double d = separation_arcsec(ra, dec, rra, rdec);
                EXPECT_LT(d, 2e-4) << names[n] << " " << site.latitude;
                worst_topo = std::fmax(worst_topo, d);
            }
        }
    }
    std::printf(
        "IAU 2006 planet places vs ERFA (arcsec): apparent %.3g, topocentric %.3g, "
        "Moon's change of models %.3g\n",
        worst, worst_topo, moon);
}

// Astrometric and virtual places are in the ephemeris frame under either
// model: the same bits.
TEST(ModernPlaces, AstrometricAndVirtualPlacesDoNotDependOnTheModel) {
    const double tjd = 2459215.541666667;
    ASSERT_TRUE(use_de405(tjd));
    body earth, mars;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 4, "Mars", &mars);
    const cat_entry c = entry(STARS[0]);
    double a[8], b[8];
    for (double *out : {a, b}) {
        if (out == b) velkar_set_model(VELKAR_MODEL_IAU2006);
        ASSERT_EQ(astro_star(tjd, &earth, &c, &out[0], &out[1]), 0);
        ASSERT_EQ(virtual_star(tjd, &earth, &c, &out[2], &out[3]), 0);
        double dis;
        ASSERT_EQ(astro_planet(tjd, &mars, &earth, &out[4], &out[5], &dis), 0);
        ASSERT_EQ(virtual_planet(tjd, &mars, &earth, &out[6], &out[7], &dis), 0);
    }
    velkar_set_model(VELKAR_MODEL_IAU1980);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

// The celestial-pole offsets of the modern models move the apparent place
// (the kept rotation follows them) and those of the classic ones do not;
// the exported classic functions give the same bits under either model.
TEST(ModernPlaces, PoleOffsetsAndClassicFunctionsUnderTheModernModels) {
    const double tjd = 2459215.541666667;
    ASSERT_TRUE(use_de405(tjd));
    body earth;
    set_body(0, 3, "Earth", &earth);
    const cat_entry c = entry(STARS[0]);
    double gst0, dp0, de0, args0[5];
    sidereal_time(tjd, 0.0, 0.0, &gst0);
    nutation_angles(0.21, &dp0, &de0, args0);

    Modern m;
    double ra0, dec0, ra1, dec1, ra2, dec2;
    ASSERT_EQ(app_star(tjd, &earth, &c, &ra0, &dec0), 0);
    velkar_cel_pole_2006(0.0003, -0.0002);
    ASSERT_EQ(app_star(tjd, &earth, &c, &ra1, &dec1), 0);
    const double moved = separation_arcsec(ra0, dec0, ra1, dec1);
    EXPECT_GT(moved, 1e-4);
    EXPECT_LT(moved, 1e-3);  // 0.75 mas in longitude, 0.2 mas in obliquity
    velkar_cel_pole_2006(0.0, 0.0);
    ASSERT_EQ(app_star(tjd, &earth, &c, &ra2, &dec2), 0);
    EXPECT_EQ(ra2, ra0);
    EXPECT_EQ(dec2, dec0);
    cel_pole(0.01, 0.01);
    ASSERT_EQ(app_star(tjd, &earth, &c, &ra2, &dec2), 0);
    cel_pole(0.0, 0.0);
    EXPECT_EQ(ra2, ra0);
    EXPECT_EQ(dec2, dec0);

    double gst1, dp1, de1, args1[5];
    sidereal_time(tjd, 0.0, 0.0, &gst1);
    nutation_angles(0.21, &dp1, &de1, args1);
    EXPECT_EQ(gst1, gst0);
    EXPECT_EQ(dp1, dp0);
    EXPECT_EQ(de1, de0);
}

// Geometric horizon coordinates from the IAU 2006 apparent sidereal time:
// the hour angle from eraGst06a and eraHd2ae at the site's latitude
// (without polar motion).  Measured 6e-11 degree (the sidereal time of a
// UT1 date in one double, and eraGst06a's CIO route, 4e-12 rad).
TEST(ModernPlaces, HorizonFromTheModernSiderealTime) {
    Modern m;
    const double objects[][2] = {
        {0.0, 0.0}, {5.5, 60.0}, {11.3, -30.0}, {18.7, 89.0}, {14.2, 12.5}};
    double worst = 0.0;
    for (double tjd : {2415020.3, 2451545.0, 2460000.7, 2488069.2}) {
        const double delta_t = 64.0;
        const double ut1 = tjd - delta_t / 86400.0;
        const double gast = eraGst06a(ut1, 0.0, tjd, 0.0);
        for (const site_info &s : SITES) {
            for (const auto &o : objects) {
                double zd, az, rr, dr;
                equ2hor(tjd, delta_t, 0.0, 0.0, &s, o[0], o[1], 0, &zd, &az, &rr, &dr);
                double a, el;
                eraHd2ae(gast + s.longitude * ERFA_DD2R - o[0] * 15.0 * ERFA_DD2R, o[1] * ERFA_DD2R,
                         s.latitude * ERFA_DD2R, &a, &el);
                const double rzd = 90.0 - el * ERFA_DR2D;
                const double daz =
                    std::remainder(az - a * ERFA_DR2D, 360.0) * std::sin(rzd * ERFA_DD2R);
                EXPECT_NEAR(zd, rzd, 2e-9) << tjd << " " << s.latitude << " " << o[0];
                EXPECT_NEAR(daz, 0.0, 2e-9) << tjd << " " << s.latitude << " " << o[0];
                worst = std::fmax(worst, std::fmax(std::fabs(zd - rzd), std::fabs(daz)));
            }
        }
    }
    std::printf("IAU 2006 equ2hor vs ERFA: %.3g degree\n", worst);
}

}  // namespace

#endif

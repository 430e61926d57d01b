// Horizon coordinates and refraction: checked against a rotation built
// from ERFA's sidereal time, polar-motion matrix and hour-angle conversion,
// against Bennett's refraction formula, and on the cases where the
// geometry or the atmosphere degenerates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velkar.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace {

site_info site(double lat, double lon, double height = 0.0, double temp = 10.0,
               double pressure = 1010.0) {
    return site_info{lat, lon, height, temp, pressure};
}

// Greenwich apparent sidereal time (hours) exactly as equ2hor forms it.
double gast_hours(double tjd, double delta_t) {
    double tt, tdb_minus_tt;
    tdb2tdt(tjd, &tt, &tdb_minus_tt);
    double mo, to, ee, dp, de;
    earthtilt(tjd + tdb_minus_tt / 86400.0, &mo, &to, &ee, &dp, &de);
    double st;
    sidereal_time(tjd - delta_t / 86400.0, 0.0, ee, &st);
    return st;
}

struct Horizon {
    double zd, az, ra, dec;
};
Horizon to_horizon(double tjd, double delta_t, double x, double y, const site_info &s, double ra,
                   double dec, short mode, double az_in = 0.0) {
    Horizon h{0.0, az_in, 0.0, 0.0};
    equ2hor(tjd, delta_t, x, y, &s, ra, dec, mode, &h.zd, &h.az, &h.ra, &h.dec);
    return h;
}

#ifdef VELKAR_HAVE_ERFA
// The object's true-of-date direction rotated by ERFA's apparent sidereal
// time (eraGmst82 + eraEqeq94) into the frame of the rotation axis, by
// ERFA's polar-motion matrix into the terrestrial frame, and turned into
// azimuth and elevation at the site's latitude from its hour angle
// (eraHd2ae).
void erfa_horizon(double tjd, double delta_t, double x, double y, const site_info &s, double ra,
                  double dec, double *zd, double *az) {
    const double ut1 = tjd - delta_t / 86400.0;
    const double gast = eraAnp(eraGmst82(T0, ut1 - T0) + eraEqeq94(T0, tjd - T0));
    double v[3], r[3][3], rpom[3][3], vt[3], vi[3];
    eraS2c(ra * 15.0 * ERFA_DD2R, dec * ERFA_DD2R, v);
    eraIr(r);
    eraRz(gast, r);
    eraRxp(r, v, vt);
    eraPom00(x / ERFA_DR2AS, y / ERFA_DR2AS, 0.0, rpom);
    eraRxp(rpom, vt, vi);
    double lon_obj, dec_obj;
    eraC2s(vi, &lon_obj, &dec_obj);
    double a, el;
    eraHd2ae(s.longitude * ERFA_DD2R - lon_obj, dec_obj, s.latitude * ERFA_DD2R, &a, &el);
    *zd = 90.0 - el * ERFA_DR2D;
    *az = a * ERFA_DR2D;
}

// Geometric zenith distance and azimuth against the ERFA rotation over
// dates from 1900 to 2100, sites on both hemispheres and both sides of
// Greenwich, with and without polar motion.  Measured: zenith distance
// 6.3e-10 degrees at most, azimuth 6.7e-10 degrees of arc on the sky
// (azimuth difference times sin zd).  Nearly all of it is the sidereal
// time: ours takes the UT1 date as one double, so the 6e8 seconds of its
// sum carry a rounding of 1.4e-7 s (6e-10 degrees), while eraGmst82 works
// on the day fraction.  The equation of the equinoxes (ours at TDB) differs
// from eraEqeq94 by 4e-11 s, and the first-order polar motion leaves
// 1e-12 rad for offsets of 0.5".  Tolerance 1e-9 degrees.
TEST(Equ2Hor, MatchesErfaRotation) {
    struct Date {
        double tjd, delta_t, x, y;
    };
    const Date dates[] = {{2415020.3, -2.7, 0.0, 0.0},
                          {2451545.0, 63.8, 0.0, 0.0},
                          {2460000.7, 69.2, 0.12, 0.38},
                          {2469807.5, 90.0, -0.45, 0.5}};
    const site_info sites[] = {site(52.38, 13.06, 80.0), site(-33.93, -70.73, 2400.0),
                               site(19.82, -155.47, 4200.0), site(-89.99, 0.0)};
    const double objects[][2] = {{0.0, 0.0},   {5.5, 60.0},   {11.3, -30.0},
                                 {18.7, 89.0}, {23.9, -85.0}, {14.2, 12.5}};
    double worst_zd = 0.0, worst_az = 0.0;
    for (const Date &d : dates) {
        for (const site_info &s : sites) {
            for (const auto &o : objects) {
                const Horizon h = to_horizon(d.tjd, d.delta_t, d.x, d.y, s, o[0], o[1], 0);
                double zd, az;
                erfa_horizon(d.tjd, d.delta_t, d.x, d.y, s, o[0], o[1], &zd, &az);
                const double daz = std::remainder(h.az - az, 360.0) * std::sin(zd * DEG2RAD);
                worst_zd = std::max(worst_zd, std::fabs(h.zd - zd));
                worst_az = std::max(worst_az, std::fabs(daz));
                EXPECT_NEAR(h.zd, zd, 1e-9) << d.tjd << " " << s.latitude << " " << o[0];
                EXPECT_NEAR(daz, 0.0, 1e-9) << d.tjd << " " << s.latitude << " " << o[0];
                EXPECT_GE(h.az, 0.0);
                EXPECT_LT(h.az, 360.0);
            }
        }
    }
    std::printf("equ2hor vs ERFA: zenith distance %.3g deg, azimuth (on the sky) %.3g deg\n",
                worst_zd, worst_az);
}
#endif  // VELKAR_HAVE_ERFA

// Bennett's formula, R = cot(h + 7.31 / (h + 4.4)) arcminutes (J. Inst.
// Navigation 35, 1982), scaled to the site by (P / 1010) (283 / T): the
// usual form.  Ours has 0.016667 degree for one arcminute and 0.28 for
// 283 / 1010, so it is smaller by the constant factor 1010 * 0.28 / 283 *
// 0.016667 * 60 = 0.9993134; the relative difference -6.866e-4 is the same
// at every altitude and for every atmosphere.
TEST(Refract, MatchesBennettFormula) {
    const double factor = 1010.0 * 0.28 / 283.0 * 0.016667 * 60.0;
    const site_info sites[] = {site(0, 0, 0.0, 10.0, 1010.0), site(0, 0, 0.0, -30.0, 1040.0),
                               site(0, 0, 3000.0, 25.0, 700.0)};
    for (const site_info &s : sites) {
        for (double zd = 0.1; zd <= 91.0; zd += 0.37) {
            const double h = 90.0 - zd;
            const double bennett = 1.0 / std::tan((h + 7.31 / (h + 4.4)) * DEG2RAD) / 60.0 *
                                   (s.pressure / 1010.0) * (283.0 / (273.0 + s.temperature));
            EXPECT_NEAR(refract(&s, 2, zd) / bennett, factor, 1e-14) << zd;
            const double standard = 1010.0 * std::exp(-s.height / 9100.0) / 1010.0;
            const double bennett_std =
                1.0 / std::tan((h + 7.31 / (h + 4.4)) * DEG2RAD) / 60.0 * standard;
            EXPECT_NEAR(refract(&s, 1, zd) / bennett_std, factor, 1e-14) << zd;
        }
    }
    // Bennett's own value at the horizon: 34.5 arcminutes (to his 0.1').
    const site_info std_site = site(0, 0);
    EXPECT_NEAR(refract(&std_site, 1, 90.0) * 60.0 / factor, 34.5, 0.05);
}

// The computing range [0.1, 91] and the values of the model at its edges.
TEST(Refract, RangeAndReferenceValues) {
    const site_info sea = site(0, 0);
    const site_info high = site(0, 0, 1000.0);
    struct Case {
        const site_info *s;
        short mode;
        double zd, expected, tol;
    };
    const Case cases[] = {
        {&sea, 1, 0.05, 0.0, 0.0},         {&sea, 1, 91.5, 0.0, 0.0},
        {&sea, 1, 0.1, 6.54e-06, 5e-9},    {&sea, 1, 91.0, 0.830, 5e-4},
        {&sea, 1, 90.0, 0.574, 5e-4},      {&sea, 1, 45.0, 0.0166, 5e-5},
        {&sea, 2, 45.0, 0.0166, 5e-5},     {&high, 1, 45.0, 0.0148, 5e-5},
        {&sea, 0, 45.0, 0.0166, 5e-5},     {&sea, 2, -10.0, 0.0, 0.0},
        {&sea, 7, 91.000000001, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        const double r = refract(c.s, c.mode, c.zd);
        if (c.tol == 0.0) {
            EXPECT_EQ(r, 0.0) << c.zd;
        } else {
            EXPECT_NEAR(r, c.expected, c.tol) << c.zd;
        }
    }
    // 10 C and 1010 mbar is the standard atmosphere at sea level, to the
    // factor 1010 * 0.28 / 283.
    EXPECT_NEAR(refract(&sea, 2, 45.0) / refract(&sea, 1, 45.0), 1.0, 1e-15);
    // Mode 0 is the standard atmosphere in refract.
    EXPECT_EQ(refract(&high, 0, 30.0), refract(&high, 1, 30.0));
}

// The celestial pole seen from latitude 45: at zenith distance 45, raised
// by the refraction along the meridian, so its refracted declination drops
// by the same amount and its refracted right ascension is the local
// apparent sidereal time (the direction of the zenith).
TEST(Equ2Hor, PoleFromMidLatitude) {
    const site_info s = site(45.0, 0.0);
    const Horizon geo = to_horizon(T0, 64.0, 0.0, 0.0, s, 0.0, 90.0, 0);
    EXPECT_NEAR(geo.zd, 45.0, 1e-13);
    EXPECT_NEAR(geo.az, 0.0, 1e-9);
    const double last = gast_hours(T0, 64.0);
    EXPECT_NEAR(last, 18.7, 0.05);
    for (const short mode : {1, 2, 5}) {
        SCOPED_TRACE(mode);
        const Horizon h = to_horizon(T0, 64.0, 0.0, 0.0, s, 0.0, 90.0, mode);
        const double refr = 45.0 - h.zd;
        EXPECT_NEAR(refr, 0.0166, 5e-5);
        // The fixed point: the refraction at the observed zenith distance,
        // to the iteration's step of 5e-5 degrees times the slope 0.0004.
        EXPECT_NEAR(refr, refract(&s, mode, h.zd), 1e-8);
        EXPECT_NEAR(h.dec, 90.0 - refr, 1e-10);
        EXPECT_NEAR(h.ra, last, 1e-8);
    }
}

// An object on the celestial equator due east of an equatorial site, at
// the horizon and 2 degrees below it.
TEST(Equ2Hor, EquatorDueEast) {
    const site_info s = site(0.0, 0.0);
    const double tjd = 2455197.5, dt = 66.1;
    const double east = std::fmod(gast_hours(tjd, dt) + 6.0, 24.0);
    const Horizon horizon = to_horizon(tjd, dt, 0.0, 0.0, s, east, 0.0, 0);
    EXPECT_NEAR(horizon.az, 90.0, 1e-12);
    EXPECT_NEAR(horizon.zd, 90.0, 1e-12);
    // Two degrees below the horizon, the object is outside the computing
    // range: no refraction in any mode, the place stays as given.
    const double below = std::fmod(east + 2.0 / 15.0, 24.0);
    for (const short mode : {0, 1, 2}) {
        const Horizon h = to_horizon(tjd, dt, 0.0, 0.0, s, below, 0.0, mode);
        EXPECT_NEAR(h.zd, 92.0, 1e-12) << mode;
        EXPECT_NEAR(h.az, 90.0, 1e-12) << mode;
        EXPECT_EQ(h.ra, below) << mode;
        EXPECT_EQ(h.dec, 0.0) << mode;
    }
    // At the geometric horizon the refraction lifts it by about 0.574 deg.
    const Horizon lifted = to_horizon(tjd, dt, 0.0, 0.0, s, east, 0.0, 1);
    EXPECT_NEAR(90.0 - lifted.zd, refract(&s, 1, lifted.zd), 2e-5);
    EXPECT_GT(90.0 - lifted.zd, 0.4);
}

// Exactly at the zenith the azimuth is undefined: the caller's value
// stays, reduced into [0, 360), and the object gets no refraction.  With
// refr_mode 0 the equatorial place comes back bit for bit, even out of
// [0, 24).
TEST(Equ2Hor, ZenithAndUnrefractedPlace) {
    const site_info s = site(0.0, 0.0);
    const double tjd = 2458849.5, dt = 69.4;
    const double zenith_ra = gast_hours(tjd, dt);
    for (const double az_in : {123.0, -237.0, 483.0}) {
        const Horizon h = to_horizon(tjd, dt, 0.0, 0.0, s, zenith_ra, 0.0, 1, az_in);
        EXPECT_EQ(h.zd, 0.0);
        EXPECT_EQ(h.az, 123.0);
        EXPECT_EQ(h.ra, zenith_ra);
        EXPECT_EQ(h.dec, 0.0);
    }
    const Horizon raw = to_horizon(tjd, dt, 0.1, -0.2, s, 25.5, -12.345678, 0);
    EXPECT_EQ(raw.ra, 25.5);
    EXPECT_EQ(raw.dec, -12.345678);
}

// Site values that are not physical, and inputs that are not numbers:
// every call returns, with a result defined as documented.  An atmosphere
// through which the iteration does not settle in its 50 passes (T = 0 K
// makes the refraction infinite; huge or negative pressures throw the
// estimate outside the computing range and back) gives a zenith distance
// that is not a number and the equatorial place unchanged; the azimuth is
// the geometric one.
TEST(Equ2Hor, NonPhysicalSitesEndWithDefinedResult) {
    const double nan = std::nan("");
    struct Case {
        site_info s;
        short mode;
        bool zd_nan;
    };
    const Case cases[] = {
        {site(30.0, 10.0, 0.0, -273.0, 1010.0), 2, true},
        {site(30.0, 10.0, 0.0, 10.0, 1e9), 2, true},
        {site(30.0, 10.0, 0.0, 10.0, -1e9), 2, true},
        {site(30.0, 10.0, 0.0, 10.0, nan), 2, true},
        {site(30.0, 10.0, 0.0, nan, 1010.0), 2, true},
        {site(30.0, 10.0, 0.0, 10.0, INFINITY), 2, true},
        {site(30.0, 10.0, -1e6, 10.0, 1010.0), 1, true},
        {site(30.0, 10.0, nan, 10.0, 1010.0), 1, true},
        // Mode 1 reads neither temperature nor pressure.
        {site(30.0, 10.0, 0.0, -273.0, nan), 1, false},
    };
    // On the meridian, 20 degrees from the zenith.
    const double tjd = 2459000.5, dec = 10.0;
    const double ra = std::fmod(gast_hours(tjd, 69.0) + 10.0 / 15.0, 24.0);
    const Horizon geo = to_horizon(tjd, 69.0, 0.0, 0.0, cases[0].s, ra, dec, 0);
    ASSERT_NEAR(geo.zd, 20.0, 1e-9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s.pressure);
        SCOPED_TRACE(c.s.temperature);
        const Horizon h = to_horizon(tjd, 69.0, 0.0, 0.0, c.s, ra, dec, c.mode);
        EXPECT_EQ(std::isnan(h.zd), c.zd_nan);
        EXPECT_EQ(h.az, geo.az);
        if (c.zd_nan) {
            EXPECT_EQ(h.ra, ra);
            EXPECT_EQ(h.dec, dec);
        } else {
            EXPECT_LT(h.zd, geo.zd);
        }
    }
    // An object or date that is not a number: everything it touches is
    // not a number, the azimuth included (it is not the caller's value).
    const site_info s = site(30.0, 10.0);
    const Horizon bad_dec = to_horizon(tjd, 69.0, 0.0, 0.0, s, ra, nan, 1, 42.0);
    EXPECT_TRUE(std::isnan(bad_dec.zd));
    EXPECT_TRUE(std::isnan(bad_dec.az));
    const Horizon bad_date = to_horizon(nan, 69.0, 0.0, 0.0, s, ra, dec, 2, 42.0);
    EXPECT_TRUE(std::isnan(bad_date.zd));
    EXPECT_TRUE(std::isnan(bad_date.az));
    EXPECT_EQ(bad_date.ra, ra);
}

}  // namespace

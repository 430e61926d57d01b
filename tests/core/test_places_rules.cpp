// Rules of the places on small synthetic ephemerides: the Earth-state
// cache (hits, refreshes, emptying, shared by get_earth and the planet
// places), the failure statuses with the outputs each member zeroes, the
// bounded light-time iteration, and the observer at the geocentre.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "places_support.h"

using velkar::test::ImagePtr;
using velkar::test::linear_image;
using velkar::test::Motion;
using velkar::test::plain_rows;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct EarthOut {
    double tdb = -1.0, pb[3] = {-1, -1, -1}, vb[3] = {-1, -1, -1}, ph[3] = {-1, -1, -1},
           vh[3] = {-1, -1, -1};
    bool untouched() const {
        for (int i = 0; i < 3; ++i)
            if (pb[i] != -1 || vb[i] != -1 || ph[i] != -1 || vh[i] != -1) return false;
        return tdb == -1.0;
    }
};

short earth_at(double tjd, short number, EarthOut &o) {
    body e{};
    e.number = number;
    return get_earth(tjd, &e, &o.tdb, o.pb, o.vb, o.ph, o.vh);
}

double tdb_of(double tjd) {
    double tt, d;
    tdb2tdt(tjd, &tt, &d);
    return tjd + d / 86400.0;
}

body make_body(short kind, short number) {
    body b{};
    b.kind = kind;
    b.number = number;
    return b;
}

class PlacesRules : public ::testing::Test {
   protected:
    void TearDown() override { setJPLPtr(nullptr); }
};

// Dates around 0.0, where differences of 1e-6 day are exact in double.
TEST_F(PlacesRules, EarthCacheHitsWithinOneMicrodayAndRefreshesBeyond) {
    Motion rows[11];
    plain_rows(rows);
    ImagePtr img = linear_image(-3.0, 8, 0.0, rows);
    setJPLPtr(img.get());

    EarthOut a, b, c, d;
    ASSERT_EQ(earth_at(0.0, 3, a), 0);  // an empty cache answers nothing, date 0.0 included
    EXPECT_EQ(a.tdb, tdb_of(0.0));
    ASSERT_EQ(earth_at(1e-6, 3, b), 0);  // exactly 1e-6 away: a hit, the cached TDB date
    EXPECT_EQ(b.tdb, a.tdb);
    ASSERT_EQ(earth_at(2e-6, 3, c), 0);  // 2e-6 away: refreshed
    EXPECT_EQ(c.tdb, tdb_of(2e-6));
    EXPECT_NE(c.pb[1], a.pb[1]);
    // Another body never hits: the date is evaluated again for it (and the
    // number 99 is refused).
    EXPECT_EQ(earth_at(1e-6, 99, d), 1);
    EXPECT_TRUE(d.untouched());
}

TEST_F(PlacesRules, FailedRefreshEmptiesTheCacheAndLeavesOutputs) {
    Motion rows[11];
    plain_rows(rows);
    const double D = 2451545.0;
    ImagePtr img = linear_image(D - 3.0, 8, D, rows);
    setJPLPtr(img.get());
    EarthOut o;
    ASSERT_EQ(earth_at(D, 3, o), 0);

    // A registration (unregistering included) is never answered from what
    // the cache held before it: the same date is evaluated again, and
    // fails without an image, as does a new date.
    setJPLPtr(nullptr);
    EarthOut f;
    EXPECT_EQ(earth_at(D, 3, f), 2);
    EXPECT_TRUE(f.untouched());
    EXPECT_EQ(earth_at(D + 1.0, 3, f), 2);
    EXPECT_TRUE(f.untouched());
    // Emptied: the cached date is evaluated again, and fails again.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(earth_at(D, 3, f), 2);
        EXPECT_TRUE(f.untouched());
    }
    setJPLPtr(img.get());
    EXPECT_EQ(earth_at(D, 3, o), 0);
    // A bad body number on a refresh: status 1, and the cache is emptied.
    EXPECT_EQ(earth_at(D + 1.0, 99, f), 1);
    EXPECT_TRUE(f.untouched());
    setJPLPtr(nullptr);
    EXPECT_EQ(earth_at(D, 3, f), 2);
}

TEST_F(PlacesRules, NaNDateIsNeverACacheHit) {
    Motion rows[11];
    plain_rows(rows);
    const double D = 2451545.0;
    ImagePtr img = linear_image(D - 3.0, 8, D, rows);
    setJPLPtr(img.get());
    EarthOut o, f;
    ASSERT_EQ(earth_at(D, 3, o), 0);
    EXPECT_EQ(earth_at(NaN, 3, f), 2);
    EXPECT_TRUE(f.untouched());
    setJPLPtr(nullptr);
    EXPECT_EQ(earth_at(D, 3, f), 2);  // the NaN request emptied the cache
    setJPLPtr(img.get());

    body earth = make_body(0, 3), mars = make_body(0, 4);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 6.0, 20.0, 0.0, 0.0, 0.1, 0.0, &star);
    double ra = 7, dec = 7, dis = 7, mra = 7, mdec = 7;
    EXPECT_EQ(app_star(NaN, &earth, &star, &ra, &dec), 2);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(app_planet(NaN, &mars, &earth, &ra, &dec, &dis), 12);
    EXPECT_EQ(mean_star(NaN, &earth, 6.0, 20.0, &mra, &mdec), 12);
    // A NaN apparent place cannot converge: status 1 after 20 evaluations.
    EXPECT_EQ(mean_star(D, &earth, NaN, 20.0, &mra, &mdec), 1);
    EXPECT_EQ(mra, 0.0);
    EXPECT_EQ(mdec, 0.0);
}

TEST_F(PlacesRules, PlanetPlacesShareTheEarthCache) {
    Motion rows[11];
    plain_rows(rows);
    const double D = 2451545.0;
    ImagePtr img = linear_image(D - 3.0, 8, D, rows);
    body earth = make_body(0, 3), mars = make_body(0, 4);
    double ra, dec, dis;
    EarthOut o;

    // Filled by app_planet, answered by get_earth half a microday later:
    // the cached TDB date comes back.
    setJPLPtr(img.get());
    ASSERT_EQ(app_planet(D, &mars, &earth, &ra, &dec, &dis), 0);
    EXPECT_EQ(earth_at(D + 5e-7, 3, o), 0);
    EXPECT_EQ(o.tdb, tdb_of(D));

    // Filled by get_earth: app_planet half a microday later uses the cached
    // state and TDB date, so it gives the place of the cached date to the
    // bit (the Earth moves about 1 km in that time).
    double ra1, dec1, dis1;
    ASSERT_EQ(earth_at(D + 1.0, 3, o), 0);
    ASSERT_EQ(app_planet(D + 1.0 + 5e-7, &mars, &earth, &ra, &dec, &dis), 0);
    ASSERT_EQ(app_planet(D + 2.0, &mars, &earth, &ra1, &dec1, &dis1), 0);
    ASSERT_EQ(app_planet(D + 1.0, &mars, &earth, &ra1, &dec1, &dis1), 0);
    EXPECT_EQ(ra, ra1);
    EXPECT_EQ(dec, dec1);
    EXPECT_EQ(dis, dis1);
    setJPLPtr(nullptr);
    // A failed Earth state inside app_planet empties the shared cache.
    EXPECT_EQ(app_planet(D + 2.0, &mars, &earth, &ra, &dec, &dis), 12);
    EXPECT_EQ(earth_at(D + 1.0, 3, o), 2);
}

// The five planet members at each failure stage: status and whether dis is
// zeroed (ra and dec always are).
enum Stage { NO_IMAGE, KIND_1, BAD_NUMBER, RETARDED_OUTSIDE, NO_CONVERGENCE, EARTH_ITSELF };

short call_member(int member, double tjd, const body *planet, const body *earth, double *ra,
                  double *dec, double *dis) {
    static const site_info site = {40.0, -75.0, 100.0, 10.0, 1010.0};
    switch (member) {
        case 0:
            return app_planet(tjd, planet, earth, ra, dec, dis);
        case 1:
            return virtual_planet(tjd, planet, earth, ra, dec, dis);
        case 2:
            return astro_planet(tjd, planet, earth, ra, dec, dis);
        case 3:
            return topo_planet(tjd, planet, earth, 64.0, &site, ra, dec, dis);
        default:
            return local_planet(tjd, planet, earth, 64.0, &site, ra, dec, dis);
    }
}

TEST_F(PlacesRules, PlanetFailuresZeroTheOutputsOfEachMember) {
    const char *names[] = {"app", "virtual", "astro", "topo", "local"};
    struct Case {
        Stage stage;
        short status;
        bool dis_zeroed[5];  // app, virtual, astro, topo, local
    } cases[] = {
        {NO_IMAGE, 12, {false, false, false, true, false}},
        {KIND_1, 2, {true, false, true, true, true}},
        {BAD_NUMBER, 11, {true, false, true, true, true}},
        {RETARDED_OUTSIDE, 12, {true, false, true, true, false}},
        {NO_CONVERGENCE, 3, {true, false, true, true, false}},
        // The Earth seen from the Earth: refused before anything is read.
        {EARTH_ITSELF, 4, {true, true, true, true, true}},
    };
    const double S = 2451545.0;
    Motion rows[11];
    plain_rows(rows);
    // Mars 1.5 AU away: its light time (0.01 day) reaches before the image.
    ImagePtr near_start = linear_image(S, 8, S, rows);
    // Earth at rest at the origin, Mars receding from it at the speed of
    // light: each retarded date maps back onto the previous one, and the
    // iteration swings between two dates 0.0058 day apart for ever.
    Motion fast[11];
    std::memset(fast, 0, sizeof fast);
    fast[10] = Motion{{0.0, -KMAU, 0.0}, {0.0, 0.0, 0.0}};
    fast[3] = Motion{{KMAU, 0.0, 0.0}, {C * KMAU, 0.0, 0.0}};
    ImagePtr receding = linear_image(S - 4.0, 8, S + 1.0, fast);

    for (const Case &c : cases) {
        for (int m = 0; m < 5; ++m) {
            SCOPED_TRACE(::testing::Message() << names[m] << " stage " << c.stage);
            body earth = make_body(0, 3), planet = make_body(0, 4);
            double tjd = S + 1.0;
            switch (c.stage) {
                case NO_IMAGE:
                    setJPLPtr(nullptr);
                    break;
                case KIND_1:
                    setJPLPtr(near_start.get());
                    planet.kind = 1;
                    break;
                case BAD_NUMBER:
                    setJPLPtr(near_start.get());
                    planet.number = 12;
                    break;
                case RETARDED_OUTSIDE:
                    setJPLPtr(near_start.get());
                    tjd = S + 0.001;
                    break;
                case NO_CONVERGENCE:
                    setJPLPtr(receding.get());
                    break;
                case EARTH_ITSELF:
                    setJPLPtr(near_start.get());
                    planet.number = 3;
                    break;
            }
            double ra = 7.0, dec = 7.0, dis = 7.0;
            EXPECT_EQ(call_member(m, tjd, &planet, &earth, &ra, &dec, &dis), c.status);
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
            if (c.dis_zeroed[m]) {
                EXPECT_EQ(dis, 0.0);
            } else if (c.stage == RETARDED_OUTSIDE || c.stage == NO_CONVERGENCE) {
                // The geometric distance of the first evaluation stays.
                EXPECT_GT(dis, 0.9);
                EXPECT_LT(dis, 2.0);
            } else {
                EXPECT_EQ(dis, 7.0);
            }
        }
    }
}

TEST_F(PlacesRules, StarPlacesFailWithTheEarthStatus) {
    body earth = make_body(0, 3);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 6.0, 20.0, 1.0, 1.0, 0.1, 10.0, &star);
    const site_info site = {40.0, -75.0, 100.0, 10.0, 1010.0};
    for (short number : {short(3), short(99)}) {
        Motion rows[11];
        plain_rows(rows);
        ImagePtr img = linear_image(2451544.0, 8, 2451545.0, rows);
        setJPLPtr(number == 3 ? nullptr : img.get());
        earth.number = number;
        const short want = number == 3 ? 2 : 1;
        double r[5] = {7, 7, 7, 7, 7}, d[5] = {7, 7, 7, 7, 7};
        EXPECT_EQ(app_star(2451545.0, &earth, &star, &r[0], &d[0]), want);
        EXPECT_EQ(virtual_star(2451545.0, &earth, &star, &r[1], &d[1]), want);
        EXPECT_EQ(astro_star(2451545.0, &earth, &star, &r[2], &d[2]), want);
        EXPECT_EQ(topo_star(2451545.0, &earth, 64.0, &star, &site, &r[3], &d[3]), want);
        EXPECT_EQ(local_star(2451545.0, &earth, 64.0, &star, &site, &r[4], &d[4]), want);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r[k], 0.0);
            EXPECT_EQ(d[k], 0.0);
        }
        double mra = 7, mdec = 7;
        EXPECT_EQ(mean_star(2451545.0, &earth, 6.0, 20.0, &mra, &mdec), 10 + want);
        EXPECT_EQ(mra, 0.0);
        EXPECT_EQ(mdec, 0.0);
    }
}

// Mars at rest: the light-time iteration converges on the retarded Earth-
// Mars vector, dis is the geometric distance at tdb for the three
// geocentric members, and the astrometric direction is that vector.
TEST_F(PlacesRules, LightTimeIterationOnARestingPlanet) {
    Motion rows[11];
    plain_rows(rows);
    const double S = 2451545.0;
    ImagePtr img = linear_image(S - 3.0, 8, S, rows);
    setJPLPtr(img.get());
    body earth = make_body(0, 3), mars = make_body(0, 4);
    const double tjd = S + 0.25;
    EarthOut e;
    ASSERT_EQ(earth_at(tjd, 3, e), 0);
    double mp[3], mv[3];
    ASSERT_EQ(solarsystem(e.tdb, 4, 0, mp, mv), 0);
    double g[3], lt;
    bary_to_geo(mp, e.pb, g, &lt);
    double want_ra, want_dec;
    vector2radec(g, &want_ra, &want_dec);

    double ra[3], dec[3], dis[3];
    ASSERT_EQ(app_planet(tjd, &mars, &earth, &ra[0], &dec[0], &dis[0]), 0);
    ASSERT_EQ(virtual_planet(tjd, &mars, &earth, &ra[1], &dec[1], &dis[1]), 0);
    ASSERT_EQ(astro_planet(tjd, &mars, &earth, &ra[2], &dec[2], &dis[2]), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dis[k], C * lt);
    EXPECT_EQ(ra[2], want_ra);
    EXPECT_EQ(dec[2], want_dec);
    // The virtual place is the astrometric one deflected and aberrated by
    // the Earth's 30 km/s (about 20 arcseconds).
    const double sep = velkar::test::separation_arcsec(ra[1], dec[1], ra[2], dec[2]);
    EXPECT_GT(sep, 10.0);
    EXPECT_LT(sep, 21.0);
}

// A site at the geocentre: latitude 0 and a height of minus the equatorial
// radius give exactly zero vectors from terra.
TEST_F(PlacesRules, SiteAtTheGeocentreGivesTheGeocentricPlaces) {
    Motion rows[11];
    plain_rows(rows);
    const double S = 2451545.0;
    ImagePtr img = linear_image(S - 3.0, 8, S, rows);
    setJPLPtr(img.get());
    const site_info centre = {0.0, 33.0, -EARTHRAD * 1000.0, 10.0, 1010.0};
    double sp[3], sv[3];
    terra(&centre, 5.0, sp, sv);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sp[i] + sv[i], 0.0);

    body earth = make_body(0, 3), mars = make_body(0, 4);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 17.5, -30.0, 5.0, -40.0, 0.3, -20.0, &star);
    const double tjd = S + 0.7;
    double a[2], v[2], t[2], l[2];
    ASSERT_EQ(app_star(tjd, &earth, &star, &a[0], &a[1]), 0);
    ASSERT_EQ(virtual_star(tjd, &earth, &star, &v[0], &v[1]), 0);
    ASSERT_EQ(topo_star(tjd, &earth, 69.0, &star, &centre, &t[0], &t[1]), 0);
    ASSERT_EQ(local_star(tjd, &earth, 69.0, &star, &centre, &l[0], &l[1]), 0);
    EXPECT_EQ(t[0], a[0]);
    EXPECT_EQ(t[1], a[1]);
    EXPECT_EQ(l[0], v[0]);
    EXPECT_EQ(l[1], v[1]);

    double ap[3], vp[3], tp[3], lp[3];
    ASSERT_EQ(app_planet(tjd, &mars, &earth, &ap[0], &ap[1], &ap[2]), 0);
    ASSERT_EQ(virtual_planet(tjd, &mars, &earth, &vp[0], &vp[1], &vp[2]), 0);
    ASSERT_EQ(topo_planet(tjd, &mars, &earth, 69.0, &centre, &tp[0], &tp[1], &tp[2]), 0);
    ASSERT_EQ(local_planet(tjd, &mars, &earth, 69.0, &centre, &lp[0], &lp[1], &lp[2]), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tp[k], ap[k]);
        EXPECT_EQ(lp[k], vp[k]);
    }
}

// The topocentric star place is the composition of the exported steps, in
// their order, to the last bit: the Earth state, the equation of the
// equinoxes, the apparent sidereal time of the UT1 date, the site's
// vectors carried to T0, then the light path, precession and nutation.
TEST_F(PlacesRules, TopocentricStarIsTheCompositionOfTheExportedSteps) {
    Motion rows[11];
    plain_rows(rows);
    const double S = 2451545.0;
    ImagePtr img = linear_image(S - 3.0, 8, S, rows);
    setJPLPtr(img.get());
    const site_info site = {-33.9, 18.4, 1700.0, 10.0, 1010.0};
    body earth = make_body(0, 3);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 3.2, 45.0, -12.0, 80.0, 0.05, 30.0, &star);
    const double tjd = S + 1.3, delta_t = 64.5;

    EarthOut e;
    ASSERT_EQ(earth_at(tjd, 3, e), 0);
    double mo, to, eqeq, dp, de, gast;
    earthtilt(e.tdb, &mo, &to, &eqeq, &dp, &de);
    sidereal_time(tjd - delta_t / 86400.0, 0.0, eqeq, &gast);
    double sp[3], sv[3], w[3], p0[3], v0[3];
    terra(&site, gast, sp, sv);
    nutate(e.tdb, FN1, sp, w);
    precession(e.tdb, w, T0, p0);
    nutate(e.tdb, FN1, sv, w);
    precession(e.tdb, w, T0, v0);
    double ob[3], ov[3], oh[3];
    for (int i = 0; i < 3; ++i) {
        ob[i] = e.pb[i] + p0[i];
        ov[i] = e.vb[i] + v0[i];
        oh[i] = e.ph[i] + p0[i];
    }
    double p1[3], v1[3], p2[3], p3[3], lt;
    starvectors(&star, p1, v1);
    proper_motion(T0, p1, v1, e.tdb, p2);
    bary_to_geo(p2, ob, p3, &lt);
    sun_field(p3, oh, p3);
    aberration(p3, ov, lt, p3);
    precession(T0, p3, e.tdb, w);
    nutate(e.tdb, FN0, w, p3);
    double want_ra, want_dec, ra, dec;
    vector2radec(p3, &want_ra, &want_dec);
    ASSERT_EQ(topo_star(tjd, &earth, delta_t, &star, &site, &ra, &dec), 0);
    EXPECT_EQ(ra, want_ra);
    EXPECT_EQ(dec, want_dec);
}

}  // namespace

namespace {

// app_star composed from the exported steps.
void composed_app_star(double tjd, const cat_entry &star, double *ra, double *dec) {
    EarthOut e;
    ASSERT_EQ(earth_at(tjd, 3, e), 0);
    double p1[3], v1[3], p2[3], p3[3], w[3], lt;
    starvectors(&star, p1, v1);
    proper_motion(T0, p1, v1, e.tdb, p2);
    bary_to_geo(p2, e.pb, p3, &lt);
    sun_field(p3, e.ph, p3);
    aberration(p3, e.vb, lt, p3);
    precession(T0, p3, e.tdb, w);
    nutate(e.tdb, FN0, w, p3);
    vector2radec(p3, ra, dec);
}

// Repeated places at one date reuse the date's rotations, and still follow
// a change of the celestial-pole offsets and a new date at once.
TEST_F(PlacesRules, ApparentStarFollowsPoleOffsetsAndDates) {
    Motion rows[11];
    plain_rows(rows);
    const double S = 2451545.0;
    ImagePtr img = linear_image(S - 3.0, 8, S, rows);
    setJPLPtr(img.get());
    body earth = make_body(0, 3);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 19.8, 8.9, 3.6, 38.0, 0.19, -26.0, &star);
    struct Step {
        double tjd, psi, eps;
    } steps[] = {{S + 0.5, 0, 0},
                 {S + 0.5, 0.1, -0.05},
                 {S + 0.5, 0.1, -0.05},
                 {S + 2.5, 0.1, -0.05},
                 {S + 2.5, 0, 0}};
    for (const Step &s : steps) {
        cel_pole(s.psi, s.eps);
        double ra, dec, want_ra, want_dec;
        ASSERT_EQ(app_star(s.tjd, &earth, &star, &ra, &dec), 0);
        composed_app_star(s.tjd, star, &want_ra, &want_dec);
        EXPECT_EQ(ra, want_ra) << s.tjd << " " << s.psi;
        EXPECT_EQ(dec, want_dec) << s.tjd << " " << s.psi;
    }
    cel_pole(0.0, 0.0);
}

}  // namespace

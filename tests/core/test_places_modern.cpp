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
#include <vector>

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

const site_info SITES[] = {
    {0.0, 0.0, 0.0, 10.0, 1010.0},
    {-30.24, -70.74, 2200.0, 10.0, 780.0},
    {51.48, -0.0015, 46.0, 10.0, 1010.0},
    {69.0, 160.0, 3000.0, 10.0, 1010.0},
};

// The reference pipeline, from ERFA's primitives on the Earth state and
// body states of the same DE405, under the IERS Conventions 2010: the
// date's matrices, the site, the light time, deflection by the Sun,
// Jupiter and Saturn (and the Earth for a site) as eraLdn takes them,
// aberration by eraAb.
constexpr double CR = ERFA_AULT / ERFA_DAYSEC;  // days of light per AU

// The deflecting bodies with the masses and radii the library names.
struct RefBody {
    short number;
    double mass, radius_km;
};
const RefBody DEFLECTORS[] = {
    {10, 1.0, 696000.0}, {5, 1.0 / 1047.348644, 71492.0}, {6, 1.0 / 3497.9018, 60268.0}};
const RefBody EARTH_BODY = {3, 1.0 / 332946.0487, 6378.137};

struct RefDate {
    double tjd, tdb, ut1;
    double low;         // the date is tjd + low: what one double of a two-part date drops
    double xp, yp;      // polar motion, arcsec
    double rbpn[3][3];  // GCRS to true equator and equinox of date
    double rc2t[3][3];  // GCRS to ITRS
    double rc2tirs[3][3];
    double rpom[3][3];  // ITRS from TIRS
};

// The date's matrices: eraPn06 with the IAU 2006/2000A nutation and the
// offsets dx, dy (arcsec) as nutation corrections, the sidereal time of
// eraGst06 from that matrix, polar motion by eraPom00 with eraSp00; the
// TT date tjd + tt2 in two parts wherever ERFA takes them.
RefDate ref_date(double tjd, double delta_t, double xp, double yp, double dx, double dy,
                 double tt2 = 0.0) {
    RefDate r;
    const double tt1 = tjd;
    tjd = tt1 + tt2;
    r.tjd = tjd;
    r.low = (tt1 - tjd) + tt2;  // exact for |tt2| <= |tt1|
    double tt, dt;
    tdb2tdt(tjd, &tt, &dt);
    r.tdb = tjd + dt / 86400.0;
    r.ut1 = tjd - delta_t / 86400.0;
    r.xp = xp;
    r.yp = yp;
    double dp, de, ddp, dde, epsa, rb[3][3], rp[3][3], rbp[3][3], rn[3][3];
    eraNut06a(tt1, tt2, &dp, &de);
    velkar_pole_offsets_2006(tjd, dx, dy, &ddp, &dde);
    eraPn06(tt1, tt2, dp + ddp * ERFA_DAS2R, de + dde * ERFA_DAS2R, &epsa, rb, rp, rbp, rn, r.rbpn);
    // The UT1 date in two parts, the TT date's double and its rest less
    // TT - UT1: taken from a large second part (a modified Julian date),
    // TT - UT1 would round to its 0.6 microsecond ulp.
    const double gst = eraGst06(tjd, r.low - delta_t / 86400.0, tt1, tt2, r.rbpn);
    double unit[3][3];
    eraPom00(xp * ERFA_DAS2R, yp * ERFA_DAS2R, eraSp00(tt1, tt2), r.rpom);
    eraIr(unit);
    eraC2teqx(r.rbpn, gst, r.rpom, r.rc2t);
    eraC2teqx(r.rbpn, gst, unit, r.rc2tirs);
    return r;
}

// The site's GCRS position (AU) and velocity (AU/day): WGS84 by eraGd2gc,
// polar motion, the Earth's rotation in the intermediate frame, then the
// transposed matrices.
void ref_site(RefDate r, const site_info &s, double pos[3], double vel[3]) {
    double itrs[3], tirs[3];
    eraGd2gc(1, s.longitude * ERFA_DD2R, s.latitude * ERFA_DD2R, s.height, itrs);
    eraTrxp(r.rc2t, itrs, pos);
    eraTrxp(r.rpom, itrs, tirs);
    const double om = 1.00273781191135448 * ERFA_D2PI / ERFA_DAYSEC;
    double tv[3] = {-om * tirs[1], om * tirs[0], 0.0};
    eraTrxp(r.rc2tirs, tv, vel);
    for (int i = 0; i < 3; ++i) {
        pos[i] /= ERFA_DAU;
        vel[i] = vel[i] / ERFA_DAU * ERFA_DAYSEC;
    }
}

// The observer: barycentric position and velocity, heliocentric position;
// at the geocentre or at a site.  The ephemeris is read at one double of
// the date; a two-part date's rest moves the Earth by its velocity.
struct RefObserver {
    double pb[3], vb[3], ph[3];
    double earth_pb[3], earth_vb[3];
    bool at_site;
};

RefObserver ref_observer(RefDate r, const site_info *s) {
    RefObserver o;
    double vh[3];
    EXPECT_EQ(solarsystem(r.tdb, 3, 0, o.earth_pb, o.earth_vb), 0);
    EXPECT_EQ(solarsystem(r.tdb, 3, 1, o.ph, vh), 0);
    for (int i = 0; i < 3; ++i) {
        o.earth_pb[i] += o.earth_vb[i] * r.low;
        o.ph[i] += vh[i] * r.low;
    }
    double dp[3] = {0.0, 0.0, 0.0}, dv[3] = {0.0, 0.0, 0.0};
    if (s != nullptr) ref_site(r, *s, dp, dv);
    for (int i = 0; i < 3; ++i) {
        o.pb[i] = o.earth_pb[i] + dp[i];
        o.vb[i] = o.earth_vb[i] + dv[i];
        o.ph[i] += dp[i];
    }
    o.at_site = s != nullptr;
    return o;
}

// The deflecting bodies of eraLdn: barycentric states at the date, limb
// floor (R/distance)^2 / 2; the source body left out.
int ref_bodies(RefDate r, RefObserver o, short source, eraLDBODY b[4]) {
    int n = 0;
    auto add = [&](const RefBody &d, double p[3], double v[3]) {
        b[n].bm = d.mass;
        double w[3];
        eraPmp(o.pb, p, w);
        const double lim = d.radius_km / (ERFA_DAU / 1000.0) / eraPm(w);
        b[n].dl = 0.5 * lim * lim;
        eraCp(p, b[n].pv[0]);
        eraCp(v, b[n].pv[1]);
        ++n;
    };
    for (const RefBody &d : DEFLECTORS) {
        if (d.number == source) continue;
        double p[3], v[3];
        EXPECT_EQ(solarsystem(r.tdb, d.number, 0, p, v), 0);
        add(d, p, v);
    }
    if (o.at_site) add(EARTH_BODY, o.earth_pb, o.earth_vb);
    return n;
}

// Aberration by eraAb of the direction p, then the angles (hours,
// degrees), rotated to the true equator and equinox for the apparent place.
void ref_finish(RefDate r, RefObserver o, bool apparent, double p[3], double *ra, double *dec) {
    double vc[3], out[3], w[3];
    for (int i = 0; i < 3; ++i) vc[i] = o.vb[i] * CR;
    eraAb(p, vc, eraPm(o.ph), std::sqrt(1.0 - eraPdp(vc, vc)), out);
    if (apparent)
        eraRxp(r.rbpn, out, w);
    else
        eraCp(out, w);
    double a, d;
    eraC2s(w, &a, &d);
    *ra = eraAnp(a) * ERFA_DR2D / 15.0;
    *dec = d * ERFA_DR2D;
}

enum RefPlace { ASTROMETRIC, VIRTUAL, APPARENT };

void angles_of(double p[3], double *ra, double *dec) {
    double a, d;
    eraC2s(p, &a, &d);
    *ra = eraAnp(a) * ERFA_DR2D / 15.0;
    *dec = d * ERFA_DR2D;
}

// A body's place: the light time iterated to convergence (the ephemeris
// read at the double nearest the retarded date and the body moved by its
// velocity over the remainder), then each deflector backtracked as eraLdn
// does and eraLd with the body at its finite distance.
void ref_planet(RefDate r, RefObserver o, short n, RefPlace place, double *ra, double *dec) {
    double p[3], v[3], src[3], g[3];
    ASSERT_EQ(solarsystem(r.tdb, n, 0, p, v), 0);
    eraPmp(p, o.pb, g);
    double tau = eraPm(g) * CR;
    for (int pass = 0; pass < 8; ++pass) {
        const double t = r.tdb - tau;
        const double rest = ((r.tdb - t) - tau) + r.low;
        ASSERT_EQ(solarsystem(t, n, 0, p, v), 0);
        for (int i = 0; i < 3; ++i) src[i] = p[i] + v[i] * rest;
        eraPmp(src, o.pb, g);
        tau = eraPm(g) * CR;
    }
    double u[3];
    eraPn(g, &tau, u);
    if (place == ASTROMETRIC) return angles_of(u, ra, dec);
    eraLDBODY b[4];
    const int nb = ref_bodies(r, o, n, b);
    for (int k = 0; k < nb; ++k) {
        double w[3], ev[3], e[3], em, q[3], qm, bb[3], sq[3], u1[3];
        eraPmp(o.pb, b[k].pv[0], w);
        const double dt = std::fmin(eraPdp(u, w) * CR, 0.0);
        eraPpsp(w, -dt, b[k].pv[1], ev);
        eraPn(ev, &em, e);
        eraPpsp(b[k].pv[0], dt, b[k].pv[1], bb);
        eraPmp(src, bb, sq);
        eraPn(sq, &qm, q);
        eraLd(b[k].bm, u, q, e, em, b[k].dl, u1);
        eraCp(u1, u);
    }
    ref_finish(r, o, place == APPARENT, u, ra, dec);
}

struct Star {
    const char *name;
    double ra_deg, dec_deg, pmra_cosd, pmdec, plx_mas, rv;
};
const Star STARS[] = {
    {"Sirius", 101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50},
    {"Arcturus", 213.91530029, 19.18240916, -1093.39, -2000.06, 88.83, -5.19},
    {"Polaris", 37.95456067, 89.26410897, 44.48, -11.85, 7.54, -16.42},
    {"Barnard", 269.45207511, 4.69339088, -798.58, 10328.12, 548.31, -110.51},
    {"Kapteyn", 77.91907500, -45.01841944, 6505.08, -5730.84, 254.20, 245.19},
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

// A star's place: eraPmpx (space motion with the Roemer delay, parallax),
// eraLdn, eraAb.
void ref_star(RefDate r, RefObserver o, const cat_entry &c, RefPlace place, double *ra,
              double *dec) {
    const double pr = c.pm_ra * 15.0 / 100.0 * ERFA_DAS2R;
    const double pd = c.pm_dec / 100.0 * ERFA_DAS2R;
    double u[3], pob[3];
    eraCp(o.pb, pob);
    eraPmpx(c.ra * 15.0 * ERFA_DD2R, c.dec * ERFA_DD2R, pr, pd, c.parallax, c.radial_velocity,
            ((r.tdb - ERFA_DJ00) + r.low) / ERFA_DJY, pob, u);
    if (place == ASTROMETRIC) return angles_of(u, ra, dec);
    eraLDBODY b[4];
    const int nb = ref_bodies(r, o, 0, b);
    double sn[3];
    eraLdn(nb, b, pob, u, sn);
    ref_finish(r, o, place == APPARENT, sn, ra, dec);
}

// Dates of the table: 1960 to 2060, with odd fractions of a day.
std::vector<double> table_dates() {
    std::vector<double> d;
    for (int i = 0; i <= 20; ++i) d.push_back(2436934.5 + i * 1826.2 + 0.1373 * (i % 7));
    return d;
}

// Worst differences in microarcseconds, printed so that the figures are on
// record.
struct Worst {
    const char *what, *unit;
    double w = 0.0;
    explicit Worst(const char *name, const char *u = "uas") : what(name), unit(u) {}
    void add(double d) { w = std::fmax(w, d); }
    ~Worst() { std::printf("%-44s worst %.3g %s\n", what, w, unit); }
};

constexpr double UAS = 1e6;
const char *const NAMES[] = {"",       "Mercury", "Venus",   "Earth", "Mars", "Jupiter",
                             "Saturn", "Uranus",  "Neptune", "Pluto", "Sun",  "Moon"};

// Geocentric places of the Sun, the Moon and the planets, 1960-2060, with
// celestial-pole offsets in force.
TEST(ModernPlaces, PlanetsAgreeWithTheErfaPipelineToAMicroarcsecond) {
    Modern m;
    velkar_cel_pole_2006(0.00031, -0.00017);
    Worst wa("planets apparent vs ERFA"), wv("planets virtual vs ERFA"),
        wg("planets astrometric vs ERFA");
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (double tjd : table_dates()) {
        ASSERT_TRUE(use_de405(tjd));
        const RefDate r = ref_date(tjd, 60.0, 0.0, 0.0, 0.00031, -0.00017);
        const RefObserver o = ref_observer(r, nullptr);
        for (short n = 1; n <= 11; ++n) {
            if (n == 3) continue;
            SCOPED_TRACE(::testing::Message() << NAMES[n] << " at " << tjd);
            body b;
            set_body(0, n, NAMES[n], &b);
            double ra, dec, dis, rra, rdec;
            ASSERT_EQ(app_planet(tjd, &b, &earth, &ra, &dec, &dis), 0);
            ref_planet(r, o, n, APPARENT, &rra, &rdec);
            double d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wa.add(d);
            ASSERT_EQ(virtual_planet(tjd, &b, &earth, &ra, &dec, &dis), 0);
            ref_planet(r, o, n, VIRTUAL, &rra, &rdec);
            d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wv.add(d);
            ASSERT_EQ(astro_planet(tjd, &b, &earth, &ra, &dec, &dis), 0);
            ref_planet(r, o, n, ASTROMETRIC, &rra, &rdec);
            d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wg.add(d);
        }
    }
    velkar_cel_pole_2006(0.0, 0.0);
}

// Stars with proper motion, parallax and radial velocity, geocentric and
// at sites with polar motion in force.
TEST(ModernPlaces, StarsAgreeWithTheErfaPipelineToAMicroarcsecond) {
    Modern m;
    velkar_polar_motion_2006(0.21, 0.37);
    Worst wa("stars apparent vs ERFA"), wv("stars virtual vs ERFA"),
        wg("stars astrometric vs ERFA"), wt("stars topocentric vs ERFA"), wl("stars local vs ERFA");
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (double tjd : table_dates()) {
        ASSERT_TRUE(use_de405(tjd));
        const RefDate r = ref_date(tjd, 60.0, 0.21, 0.37, 0.0, 0.0);
        const RefObserver o = ref_observer(r, nullptr);
        for (const Star &s : STARS) {
            SCOPED_TRACE(::testing::Message() << s.name << " at " << tjd);
            const cat_entry c = entry(s);
            double ra, dec, rra, rdec;
            ASSERT_EQ(app_star(tjd, &earth, &c, &ra, &dec), 0);
            ref_star(r, o, c, APPARENT, &rra, &rdec);
            double d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wa.add(d);
            ASSERT_EQ(virtual_star(tjd, &earth, &c, &ra, &dec), 0);
            ref_star(r, o, c, VIRTUAL, &rra, &rdec);
            d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wv.add(d);
            ASSERT_EQ(astro_star(tjd, &earth, &c, &ra, &dec), 0);
            ref_star(r, o, c, ASTROMETRIC, &rra, &rdec);
            d = separation_arcsec(ra, dec, rra, rdec) * UAS;
            EXPECT_LE(d, 1.0);
            wg.add(d);
            for (const site_info &site : SITES) {
                const RefObserver os = ref_observer(r, &site);
                ASSERT_EQ(topo_star(tjd, &earth, 60.0, &c, &site, &ra, &dec), 0);
                ref_star(r, os, c, APPARENT, &rra, &rdec);
                d = separation_arcsec(ra, dec, rra, rdec) * UAS;
                EXPECT_LE(d, 1.0) << site.latitude;
                wt.add(d);
                ASSERT_EQ(local_star(tjd, &earth, 60.0, &c, &site, &ra, &dec), 0);
                ref_star(r, os, c, VIRTUAL, &rra, &rdec);
                d = separation_arcsec(ra, dec, rra, rdec) * UAS;
                EXPECT_LE(d, 1.0) << site.latitude;
                wl.add(d);
            }
        }
    }
    velkar_polar_motion_2006(0.0, 0.0);
}

// Topocentric and local places of the Moon, the Sun and Mars at sites,
// with polar motion: the site moves with the pole.
TEST(ModernPlaces, TopocentricPlacesAgreeWithTheErfaPipelineToAMicroarcsecond) {
    Modern m;
    velkar_polar_motion_2006(-0.12, 0.44);
    Worst wt("bodies topocentric vs ERFA"), wl("bodies local vs ERFA");
    body earth;
    set_body(0, 3, "Earth", &earth);
    double moved = 0.0;
    for (double tjd : table_dates()) {
        ASSERT_TRUE(use_de405(tjd));
        const RefDate r = ref_date(tjd, 60.0, -0.12, 0.44, 0.0, 0.0);
        for (const site_info &site : SITES) {
            const RefObserver o = ref_observer(r, &site);
            for (short n : {short(11), short(10), short(4)}) {
                SCOPED_TRACE(::testing::Message()
                             << NAMES[n] << " at " << tjd << " from " << site.latitude);
                body b;
                set_body(0, n, NAMES[n], &b);
                double ra, dec, dis, rra, rdec;
                ASSERT_EQ(topo_planet(tjd, &b, &earth, 60.0, &site, &ra, &dec, &dis), 0);
                ref_planet(r, o, n, APPARENT, &rra, &rdec);
                double d = separation_arcsec(ra, dec, rra, rdec) * UAS;
                EXPECT_LE(d, 1.0);
                wt.add(d);
                if (n == 11) {
                    double zra, zdec;
                    velkar_polar_motion_2006(0.0, 0.0);
                    ASSERT_EQ(topo_planet(tjd, &b, &earth, 60.0, &site, &zra, &zdec, &dis), 0);
                    velkar_polar_motion_2006(-0.12, 0.44);
                    moved = std::fmax(moved, separation_arcsec(ra, dec, zra, zdec));
                }
                ASSERT_EQ(local_planet(tjd, &b, &earth, 60.0, &site, &ra, &dec, &dis), 0);
                ref_planet(r, o, n, VIRTUAL, &rra, &rdec);
                d = separation_arcsec(ra, dec, rra, rdec) * UAS;
                EXPECT_LE(d, 1.0);
                wl.add(d);
            }
        }
    }
    velkar_polar_motion_2006(0.0, 0.0);
    // Half an arcsecond of polar motion is 15 m at the surface: some
    // milliarcseconds of the Moon's place.
    EXPECT_GT(moved, 1e-3);
    std::printf("the Moon's topocentric place moved by the pole: up to %.3g arcsec\n", moved);
}

// Astrometric and virtual places are in the ephemeris frame under either
// model (no frame bias, 23 mas, is applied): the models differ there only
// by what the modern light path adds (the converged light time, the Roemer
// delay, Jupiter's and Saturn's deflection), well under a milliarcsecond
// at this date.
TEST(ModernPlaces, AstrometricAndVirtualPlacesStayInTheEphemerisFrame) {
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
    for (int k = 0; k < 8; k += 2)
        EXPECT_LT(separation_arcsec(a[k], a[k + 1], b[k], b[k + 1]), 1e-3) << k;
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

// How far (degrees, the larger of the zenith distance's error and the
// azimuth's along the sky) zd, az are from the horizon coordinates of
// ERFA's chain of the date r for the true place ra (hours), dec (degrees)
// seen from site s: the direction carried to the ITRS by the date's
// matrices, then eraHd2ae at the site's longitude and latitude.
double horizon_error(RefDate r, const site_info &s, double ra, double dec, double zd, double az) {
    double u[3], gcrs[3], tirs[3], itrs[3];
    eraS2c(ra * 15.0 * ERFA_DD2R, dec * ERFA_DD2R, u);
    eraTrxp(r.rbpn, u, gcrs);
    eraRxp(r.rc2tirs, gcrs, tirs);
    eraRxp(r.rpom, tirs, itrs);
    double lon, lat, a, el;
    eraC2s(itrs, &lon, &lat);
    eraHd2ae(s.longitude * ERFA_DD2R - lon, lat, s.latitude * ERFA_DD2R, &a, &el);
    const double rzd = 90.0 - el * ERFA_DR2D;
    const double daz = std::remainder(az - a * ERFA_DR2D, 360.0) * std::sin(rzd * ERFA_DD2R);
    return std::fmax(std::fabs(zd - rzd), std::fabs(daz));
}

// Geometric horizon coordinates under the modern models with polar
// motion: the true direction carried to the ITRS by eraGst06 and eraPom00
// (with eraSp00), then eraHd2ae at the site's longitude and latitude.
TEST(ModernPlaces, HorizonAgreesWithTheErfaChainWithPolarMotion) {
    Modern m;
    const double objects[][2] = {
        {0.0, 0.0}, {5.5, 60.0}, {11.3, -30.0}, {18.7, 89.0}, {14.2, 12.5}};
    Worst w("horizon vs ERFA", "1e-9 degree");
    for (double tjd : table_dates()) {
        const double delta_t = 64.0, xp = 0.19, yp = 0.43;
        RefDate r = ref_date(tjd, delta_t, xp, yp, 0.0, 0.0);
        for (const site_info &s : SITES) {
            for (const auto &o : objects) {
                double zd, az, rr, dr;
                equ2hor(tjd, delta_t, xp, yp, &s, o[0], o[1], 0, &zd, &az, &rr, &dr);
                const double d = horizon_error(r, s, o[0], o[1], zd, az);
                EXPECT_LE(d, 1e-9) << tjd << " " << s.latitude << " " << o[0];
                w.add(d * 1e9);
            }
        }
    }
}

// Two-part dates: topocentric places of the Moon, Mars and a star and
// their horizon coordinates at dates one double does not hold (a third of
// a day, an odd fraction, a modified Julian date), against the ERFA chain
// taking the same two parts; the same functions at a date a double holds
// give the one-double functions' bits, and under the classic models what
// they give at the rounded sum.
TEST(ModernPlaces, TwoPartDatesAgreeWithErfaAndKeepTheFraction) {
    Modern m;
    const double delta_t = 64.0, xp = 0.19, yp = 0.43;
    velkar_polar_motion_2006(xp, yp);
    Worst wp("two-part topocentric places vs ERFA"), wh("two-part horizon vs ERFA", "1e-9 degree");
    body earth, moon, mars;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 11, "Moon", &moon);
    set_body(0, 4, "Mars", &mars);
    const cat_entry star = entry(STARS[1]);
    double one_double_horizon = 0.0;
    const double splits[][2] = {{2451545.0, 1.0 / 3.0},
                                {2455197.0, 0.7371234567891},
                                {2400000.5, 58849.2718281828},
                                {2440588.0, -0.4142135623731}};
    for (const auto &sp : splits) {
        const double tjd = sp[0] + sp[1];
        ASSERT_TRUE(use_de405(tjd));
        const RefDate r = ref_date(sp[0], delta_t, xp, yp, 0.0, 0.0, sp[1]);
        ASSERT_NE(r.low, 0.0);
        for (const site_info &site : SITES) {
            const RefObserver o = ref_observer(r, &site);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << k << " at " << sp[0] << " + " << sp[1]
                                                  << " from " << site.latitude);
                double ra, dec, dis, rra, rdec;
                if (k < 2) {
                    const body &b = k == 0 ? moon : mars;
                    ASSERT_EQ(velkar_planet_place_2part(VELKAR_TOPOCENTRIC, sp[0], sp[1], &b,
                                                        &earth, delta_t, &site, &ra, &dec, &dis),
                              0);
                    ref_planet(r, o, b.number, APPARENT, &rra, &rdec);
                } else {
                    ASSERT_EQ(velkar_star_place_2part(VELKAR_TOPOCENTRIC, sp[0], sp[1], &earth,
                                                      delta_t, &site, &star, &ra, &dec),
                              0);
                    ref_star(r, o, star, APPARENT, &rra, &rdec);
                }
                const double d = separation_arcsec(ra, dec, rra, rdec) * UAS;
                EXPECT_LE(d, 1.0);
                wp.add(d);
                double zd, az, rr, dr;
                velkar_equ2hor_2part(sp[0], sp[1], delta_t, xp, yp, &site, ra, dec, 0, &zd, &az,
                                     &rr, &dr);
                const double h = horizon_error(r, site, ra, dec, zd, az);
                EXPECT_LE(h, 1e-9);
                wh.add(h * 1e9);
                // The one double of the date loses the fraction's last
                // microseconds: a tenth of a milliarcsecond of hour angle.
                equ2hor(tjd, delta_t, xp, yp, &site, ra, dec, 0, &zd, &az, &rr, &dr);
                one_double_horizon =
                    std::fmax(one_double_horizon, horizon_error(r, site, ra, dec, zd, az));
            }
        }
    }
    EXPECT_GT(one_double_horizon, 1e-8);
    std::printf("horizon at the rounded one-double date vs ERFA: up to %.3g degree\n",
                one_double_horizon);

    // At a date one double holds, any exact split is the one-double
    // function to the bit; under the classic models so is any split, at
    // the rounded sum.
    const site_info &site = SITES[2];
    for (bool modern : {true, false}) {
        velkar_set_model(modern ? VELKAR_MODEL_IAU2006 : VELKAR_MODEL_IAU1980);
        const double tt1 = 2459215.0, tt2 = modern ? 0.5 : 1.0 / 3.0, tjd = tt1 + tt2;
        ASSERT_TRUE(use_de405(tjd));
        double a[6], b[6];
        ASSERT_EQ(topo_planet(tjd, &moon, &earth, delta_t, &site, &a[0], &a[1], &a[2]), 0);
        ASSERT_EQ(velkar_planet_place_2part(VELKAR_TOPOCENTRIC, tt1, tt2, &moon, &earth, delta_t,
                                            &site, &b[0], &b[1], &b[2]),
                  0);
        ASSERT_EQ(app_star(tjd, &earth, &star, &a[3], &a[4]), 0);
        ASSERT_EQ(velkar_star_place_2part(VELKAR_APPARENT, tt1, tt2, &earth, 0.0, nullptr, &star,
                                          &b[3], &b[4]),
                  0);
        double rr, dr;
        equ2hor(tjd, delta_t, xp, yp, &site, a[0], a[1], 0, &a[5], &rr, &rr, &dr);
        velkar_equ2hor_2part(tt1, tt2, delta_t, xp, yp, &site, a[0], a[1], 0, &b[5], &rr, &rr, &dr);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], b[k]) << modern << " " << k;
        ASSERT_EQ(velkar_planet_place_2part(VELKAR_TOPOCENTRIC, tjd, 0.0, &moon, &earth, delta_t,
                                            &site, &b[0], &b[1], &b[2]),
                  0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]) << modern << " " << k;
    }
    velkar_set_model(VELKAR_MODEL_IAU2006);
    velkar_polar_motion_2006(0.0, 0.0);

    // The refusals of the kinds and pointers the batch functions refuse.
    double ra = 1.0, dec = 1.0, dis = 1.0;
    EXPECT_EQ(
        velkar_planet_place_2part(5, 2451545.0, 0.0, &moon, &earth, 0.0, nullptr, &ra, &dec, &dis),
        VELKAR_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(velkar_planet_place_2part(VELKAR_LOCAL, 2451545.0, 0.0, &moon, &earth, 0.0, nullptr,
                                        &ra, &dec, &dis),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(velkar_star_place_2part(-1, 2451545.0, 0.0, &earth, 0.0, nullptr, &star, &ra, &dec),
              VELKAR_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(velkar_star_place_2part(VELKAR_APPARENT, 2451545.0, 0.0, &earth, 0.0, nullptr,
                                      nullptr, &ra, &dec),
              VELKAR_BATCH_NULL_POINTER);
    EXPECT_EQ(ra, 1.0);
    EXPECT_EQ(dis, 1.0);
}

// The geometric distance at a two-part date is the distance at the date
// the two parts make, not at the double nearest it: the one-double
// distance moved over what the double drops at its rate of change (a
// central difference over a thousandth of a day of one-double distances),
// for the Moon and Mars, geocentric and at a site.  Over the 20
// microseconds a double can drop, Mars's distance changes by up to half a
// metre, far above the tolerance of 0.3 mm.
TEST(ModernPlaces, TwoPartDistanceIsTakenAtTheWholeDate) {
    Modern m;
    body earth, moon, mars;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 11, "Moon", &moon);
    set_body(0, 4, "Mars", &mars);
    const double splits[][2] = {
        {2455197.0, 0.7371234567891}, {2459215.0, 0.1234567890123}, {2440588.0, -0.4142135623731}};
    const double h = 1e-3;
    for (const auto &sp : splits) {
        const double t = sp[0] + sp[1], b = t - sp[0];
        const double low = (sp[0] - (t - b)) + (sp[1] - b);
        ASSERT_TRUE(use_de405(t));
        for (const body *planet : {&moon, &mars}) {
            for (int place : {VELKAR_APPARENT, VELKAR_TOPOCENTRIC}) {
                SCOPED_TRACE(::testing::Message() << sp[0] << " + " << sp[1] << " body "
                                                  << planet->number << " place " << place);
                double ra, dec, dis[4];
                const double tt[4][2] = {{sp[0], sp[1]}, {t, 0.0}, {t + h, 0.0}, {t - h, 0.0}};
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(velkar_planet_place_2part(place, tt[k][0], tt[k][1], planet, &earth,
                                                        64.0, &SITES[1], &ra, &dec, &dis[k]),
                              0);
                const double shift = (dis[2] - dis[3]) / (2.0 * h) * low;
                EXPECT_NEAR(dis[0], dis[1] + shift, 2e-15);
                if (planet == &mars) {
                    EXPECT_GT(std::fabs(shift), 1e-14);
                }
            }
        }
    }
}

}  // namespace

#endif

// Eclipses of the Moon and the Sun: the lunar ones against Skyfield on the
// same DE405, the solar ones against the published canon and the Swiss
// Ephemeris (its own ephemeris and Delta T, compared in TT), the local
// circumstances against the Swiss Ephemeris, and the counts of a century.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sky_context.h"
#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

#ifdef VELKAR_HAVE_SWE
#include <swephexp.h>
#endif

namespace {

struct Context : velkar::test::SkyContext {
    Context() : SkyContext(VELKAR_MODEL_IAU2006) {}
    double tt_of_utc(double jd_utc) const {
        velkar_instant t;
        char msg[300];
        EXPECT_EQ(
            velkar_almanac_instant(alm, VELKAR_SCALE_UTC, jd_utc, nullptr, &t, msg, sizeof msg), 0);
        return t.jd_tt;
    }
};

// An eclipse as the search passes it, copied out of the callback.
struct Eclipse {
    int kind;
    double jd_tt, jd_utc;
    velkar_eclipse e;
};

int collect(const velkar_sky_event *ev, void *user) {
    EXPECT_NE(ev->eclipse, nullptr);
    if (ev->eclipse)
        static_cast<std::vector<Eclipse> *>(user)->push_back(
            {ev->kind, ev->jd_tt, ev->jd_utc, *ev->eclipse});
    return 0;
}

std::vector<Eclipse> eclipses(Context &c, double from, double to, unsigned kinds,
                              const site_info *site = nullptr, int expect_rc = 0,
                              std::string *msg_out = nullptr) {
    std::vector<Eclipse> ev;
    char msg[600];
    EXPECT_EQ(velkar_almanac_sky_events_at(c.alm, nullptr, site, NAN, from, to, kinds, c.eph,
                                           c.image, collect, &ev, msg, sizeof msg),
              expect_rc)
        << msg;
    if (msg_out) *msg_out = msg;
    return ev;
}

constexpr double JD_1960 = 2436934.5;  // 1960-01-01 0h TT
constexpr double JD_2000 = 2451544.5;
constexpr double JD_2031 = 2462867.5;
constexpr double JD_2050 = 2469807.5;
constexpr double JD_2060 = 2473459.5;
constexpr double SECONDS = 86400.0;

int year_of(double jd) { return static_cast<int>(std::floor((jd - 1721058.5) / 365.2425)); }

// Skyfield's lunar eclipses (scripts/make_skyfield_eclipses_reference.py):
// the same DE405, its own shadow (the Explanatory Supplement's 2 %
// enlargement of the radii in place of Danjon's 1/85 of the Earth's), so
// its umbral magnitudes run larger by up to 0.02 and an eclipse that only
// grazes a shadow may change kind.
TEST(LunarEclipses, AgreeWithSkyfieldFrom2000To2050) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) + "/tests/data/skyfield_lunar_eclipses.txt");
    ASSERT_TRUE(in.good());
    struct Ref {
        double jd_tt;
        std::string kind;
        double umbral, penumbral;
    };
    std::vector<Ref> ref;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        Ref r;
        ss >> r.jd_tt >> r.kind >> r.umbral >> r.penumbral;
        ref.push_back(r);
    }
    ASSERT_GT(ref.size(), 100u);
    Context c;
    const auto got = eclipses(c, JD_2000, JD_2050, VELKAR_SKY_LUNAR_ECLIPSES);
    double worst_dt = 0, worst_du = 0, worst_dp = 0;
    size_t j = 0;
    for (const Eclipse &g : got) {
        for (; j < ref.size() && ref[j].jd_tt < g.jd_tt - 0.5; ++j) {
            // Skyfield's larger penumbra holds a few eclipses that only
            // graze Danjon's (the canons do not list them either).
            std::printf("TT %.5f: only Skyfield's, penumbral magnitude %.4f\n", ref[j].jd_tt,
                        ref[j].penumbral);
            EXPECT_LT(ref[j].penumbral, 0.03) << ref[j].jd_tt;
        }
        if (j == ref.size() || std::fabs(ref[j].jd_tt - g.jd_tt) > 0.5) {
            ADD_FAILURE() << "eclipse at TT " << g.jd_tt << " not in Skyfield's list";
            continue;
        }
        const Ref &r = ref[j++];
        const double dt = std::fabs(r.jd_tt - g.jd_tt) * SECONDS;
        worst_dt = std::max(worst_dt, dt);
        worst_du = std::max(worst_du, std::fabs(r.umbral - g.e.umbral_magnitude));
        worst_dp = std::max(worst_dp, std::fabs(r.penumbral - g.e.penumbral_magnitude));
        EXPECT_LT(dt, 2.0) << r.jd_tt;
        EXPECT_NEAR(g.e.umbral_magnitude, r.umbral, 0.01) << r.jd_tt;
        EXPECT_NEAR(g.e.penumbral_magnitude, r.penumbral, 0.035) << r.jd_tt;
        // A kind differs only where a magnitude is within the shadows'
        // difference of a boundary.
        if (r.kind != g.e.kind) {
            std::printf("TT %.5f: kind %s here, %s in Skyfield (umbral %.4f, %.4f)\n", r.jd_tt,
                        g.e.kind, r.kind.c_str(), g.e.umbral_magnitude, r.umbral);
            EXPECT_TRUE(std::fabs(g.e.umbral_magnitude) < 0.03 ||
                        std::fabs(g.e.umbral_magnitude - 1.0) < 0.03)
                << r.jd_tt;
        }
    }
    for (; j < ref.size(); ++j) EXPECT_LT(ref[j].penumbral, 0.03) << ref[j].jd_tt;
    std::printf(
        "lunar: %zu eclipses, largest differences from Skyfield %.3f s, umbral %.4f, "
        "penumbral %.4f\n",
        got.size(), worst_dt, worst_du, worst_dp);
}

// Solar eclipses of the Five Millennium Canon (Espenak & Meeus 2006) as
// published: date, TD of greatest eclipse, kind, magnitude, gamma.
TEST(SolarEclipses, AgreeWithThePublishedCanon) {
    struct Row {
        int y, m, d, hh, mm, ss;
        const char *kind;
        double magnitude, gamma;
    } rows[] = {
        {2013, 11, 3, 12, 47, 36, "hybrid", 1.0159, 0.3272},
        {2017, 8, 21, 18, 26, 40, "total", 1.0306, 0.4367},
        {2019, 7, 2, 19, 24, 7, "total", 1.0459, -0.6466},
        {2020, 6, 21, 6, 41, 15, "annular", 0.9940, 0.1209},
        {2021, 6, 10, 10, 43, 6, "annular", 0.9435, 0.9152},
        {2021, 12, 4, 7, 34, 38, "total", 1.0367, -0.9526},
        {2022, 10, 25, 11, 1, 20, "partial", 0.8619, 1.0701},
        {2023, 4, 20, 4, 17, 56, "hybrid", 1.0132, -0.3952},
        {2023, 10, 14, 18, 0, 41, "annular", 0.9520, 0.3753},
        {2024, 4, 8, 18, 18, 29, "total", 1.0566, 0.3431},
        {2026, 8, 12, 17, 47, 6, "total", 1.0386, 0.8978},
    };
    Context c;
    const auto got = eclipses(c, JD_2000, JD_2031, VELKAR_SKY_SOLAR_ECLIPSES);
    for (const Row &r : rows) {
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", r.y, r.m, r.d, r.hh, r.mm,
                      r.ss);
        int scale = 0;
        double jd = 0;
        char msg[300];
        ASSERT_EQ(velkar_almanac_parse_date(c.alm, text, &scale, &jd, msg, sizeof msg), 0) << msg;
        const Eclipse *e = nullptr;
        for (const Eclipse &g : got)
            if (std::fabs(g.jd_tt - jd) < 0.5) e = &g;
        ASSERT_NE(e, nullptr) << text;
        const double dt = (e->jd_tt - jd) * SECONDS;
        std::printf("%s %-8s dt %+.1f s  magnitude %.4f (%.4f)  gamma %.4f (%.4f)\n", text,
                    e->e.kind, dt, e->e.magnitude, r.magnitude, e->e.gamma, r.gamma);
        EXPECT_STREQ(e->e.kind, r.kind) << text;
        EXPECT_LT(std::fabs(dt), 5.0) << text;
        // The canon takes k = 0.2722810 for the central phases, the IAU
        // 0.2725076 here: ratios larger by 0.0009.
        EXPECT_NEAR(e->e.magnitude, r.magnitude, 0.0015) << text;
        EXPECT_NEAR(e->e.gamma, r.gamma, 0.002) << text;
    }
}

// Every solar eclipse of 2000-2030 in the canon's list: the month and day
// of greatest eclipse and the kind (P partial, A annular, T total, H
// hybrid), none missing and none more.
TEST(SolarEclipses, TheCanonsListOf2000To2030) {
    struct Year {
        int year;
        std::vector<std::string> eclipses;
    } years[] = {
        {2000, {"02-05 P", "07-01 P", "07-31 P", "12-25 P"}},
        {2001, {"06-21 T", "12-14 A"}},
        {2002, {"06-10 A", "12-04 T"}},
        {2003, {"05-31 A", "11-23 T"}},
        {2004, {"04-19 P", "10-14 P"}},
        {2005, {"04-08 H", "10-03 A"}},
        {2006, {"03-29 T", "09-22 A"}},
        {2007, {"03-19 P", "09-11 P"}},
        {2008, {"02-07 A", "08-01 T"}},
        {2009, {"01-26 A", "07-22 T"}},
        {2010, {"01-15 A", "07-11 T"}},
        {2011, {"01-04 P", "06-01 P", "07-01 P", "11-25 P"}},
        {2012, {"05-20 A", "11-13 T"}},
        {2013, {"05-10 A", "11-03 H"}},
        {2014, {"04-29 A", "10-23 P"}},
        {2015, {"03-20 T", "09-13 P"}},
        {2016, {"03-09 T", "09-01 A"}},
        {2017, {"02-26 A", "08-21 T"}},
        {2018, {"02-15 P", "07-13 P", "08-11 P"}},
        {2019, {"01-06 P", "07-02 T", "12-26 A"}},
        {2020, {"06-21 A", "12-14 T"}},
        {2021, {"06-10 A", "12-04 T"}},
        {2022, {"04-30 P", "10-25 P"}},
        {2023, {"04-20 H", "10-14 A"}},
        {2024, {"04-08 T", "10-02 A"}},
        {2025, {"03-29 P", "09-21 P"}},
        {2026, {"02-17 A", "08-12 T"}},
        {2027, {"02-06 A", "08-02 T"}},
        {2028, {"01-26 A", "07-22 T"}},
        {2029, {"01-14 P", "06-12 P", "07-11 P", "12-05 P"}},
        {2030, {"06-01 A", "11-25 T"}},
    };
    Context c;
    std::vector<std::string> got, published;
    for (const Eclipse &e : eclipses(c, JD_2000, JD_2031, VELKAR_SKY_SOLAR_ECLIPSES)) {
        char date[40];
        ASSERT_EQ(velkar_almanac_format_utc(c.alm, e.jd_utc, 0, date, sizeof date), 0);
        got.push_back(std::string(date).substr(0, 10) + " " +
                      static_cast<char>(std::toupper(e.e.kind[0])));
    }
    for (const Year &y : years)
        for (const std::string &e : y.eclipses)
            published.push_back(std::to_string(y.year) + "-" + e);
    EXPECT_EQ(got, published);
}

#ifdef VELKAR_HAVE_SWE
const char *swe_solar_kind(int flags) {
    if (flags & SE_ECL_ANNULAR_TOTAL) return "hybrid";
    if (flags & SE_ECL_TOTAL) return "total";
    if (flags & SE_ECL_ANNULAR) return "annular";
    return "partial";
}

// The Swiss Ephemeris's UT as TT, by its own Delta T.
double swe_tt(double jd_ut) { return jd_ut + swe_deltat(jd_ut); }

// Every solar eclipse of 1960-2059 against the Swiss Ephemeris's global
// search: the same list, kinds, greatest eclipse and its place; and the
// counts a year the published statistics give (2 to 5 solar, 0 to 3
// umbral and 2 to 5 of any kind lunar, 4 to 7 in all).
TEST(SolarEclipses, CenturyAgreesWithTheSwissEphemeris) {
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    Context c;
    const auto got =
        eclipses(c, JD_1960, JD_2060, VELKAR_SKY_SOLAR_ECLIPSES | VELKAR_SKY_LUNAR_ECLIPSES);
    std::vector<Eclipse> solar, lunar;
    for (const Eclipse &g : got) (g.kind == VELKAR_SKY_SOLAR_ECLIPSE ? solar : lunar).push_back(g);
    char serr[256];
    double start = JD_1960 - 1.0;
    size_t i = 0;
    double worst_dt = 0, worst_mag = 0, worst_place = 0;
    for (;;) {
        double tret[10] = {0};
        const int flags = swe_sol_eclipse_when_glob(start, SEFLG_SWIEPH, 0, tret, 0, serr);
        ASSERT_GT(flags, 0) << serr;
        const double tt = swe_tt(tret[0]);
        if (tt >= JD_2060) break;
        start = tret[0] + 10.0;
        if (tt < JD_1960) continue;
        ASSERT_LT(i, solar.size()) << "missed the eclipse at TT " << tt;
        const Eclipse &g = solar[i++];
        const double dt = (g.jd_tt - tt) * SECONDS;
        ASSERT_LT(std::fabs(dt), 60.0) << "TT " << tt << ": got TT " << g.jd_tt;
        EXPECT_STREQ(g.e.kind, swe_solar_kind(flags)) << tt;
        double geo[10], attr[20];
        swe_sol_eclipse_where(tret[0], SEFLG_SWIEPH, geo, attr, serr);
        const bool central = std::strcmp(g.e.kind, "partial") != 0;
        const double mag = central ? attr[8] : attr[0];
        // Where the axis grazes the Earth or misses it the Swiss
        // Ephemeris's maximum is not the least gamma of the canons (which
        // the published test above holds to a second): there its instant
        // lies up to 10 s off and the place follows it.
        const bool grazing = std::fabs(g.e.gamma) > 0.9;
        if (!grazing) worst_dt = std::max(worst_dt, std::fabs(dt));
        worst_mag = std::max(worst_mag, std::fabs(mag - g.e.magnitude));
        EXPECT_LT(std::fabs(dt), grazing ? 15.0 : 3.0) << tt << " " << g.e.kind;
        EXPECT_NEAR(g.e.magnitude, mag, 0.003) << tt << " " << g.e.kind;
        if (central) {
            const double dl = std::fabs(std::remainder(g.e.longitude_degrees - geo[0], 360.0)) *
                              std::cos(geo[1] * M_PI / 180.0);
            const double dp = std::hypot(dl, g.e.latitude_degrees - geo[1]);
            if (!grazing) worst_place = std::max(worst_place, dp);
            EXPECT_LT(dp, grazing ? 1.0 : 0.1) << tt << " " << g.e.kind;
        }
    }
    EXPECT_EQ(i, solar.size());
    std::printf(
        "solar: %zu eclipses; largest differences from the Swiss Ephemeris %.2f s, "
        "magnitude %.4f, central place %.3f deg (|gamma| < 0.9)\n",
        solar.size(), worst_dt, worst_mag, worst_place);

    start = JD_1960 - 1.0;
    i = 0;
    for (;;) {
        double tret[10] = {0};
        const int flags = swe_lun_eclipse_when(start, SEFLG_SWIEPH, 0, tret, 0, serr);
        ASSERT_GT(flags, 0) << serr;
        const double tt = swe_tt(tret[0]);
        if (tt >= JD_2060) break;
        start = tret[0] + 10.0;
        if (tt < JD_1960) continue;
        ASSERT_LT(i, lunar.size()) << "missed the lunar eclipse at TT " << tt;
        EXPECT_LT(std::fabs(lunar[i++].jd_tt - tt) * SECONDS, 60.0) << tt;
    }
    EXPECT_EQ(i, lunar.size());

    std::map<int, int> solar_n, lunar_n, umbral_n;
    for (const Eclipse &g : solar) ++solar_n[year_of(g.jd_tt)];
    for (const Eclipse &g : lunar) {
        ++lunar_n[year_of(g.jd_tt)];
        if (g.e.umbral_magnitude > 0) ++umbral_n[year_of(g.jd_tt)];
    }
    for (int y = 1960; y < 2060; ++y) {
        EXPECT_GE(solar_n[y], 2) << y;
        EXPECT_LE(solar_n[y], 5) << y;
        EXPECT_LE(umbral_n[y], 3) << y;
        EXPECT_GE(lunar_n[y], 2) << y;
        EXPECT_LE(lunar_n[y], 5) << y;
        EXPECT_GE(solar_n[y] + lunar_n[y], 4) << y;
        EXPECT_LE(solar_n[y] + lunar_n[y], 7) << y;
    }
}

// Lunar contacts against the Swiss Ephemeris (its own ephemeris, Delta T
// and shadow rule).
TEST(LunarEclipses, ContactsAgreeWithTheSwissEphemeris) {
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    Context c;
    const auto got = eclipses(c, JD_2000, JD_2031, VELKAR_SKY_LUNAR_ECLIPSES);
    char serr[256];
    double worst = 0;
    for (const Eclipse &g : got) {
        double tret[10] = {0};
        ASSERT_GT(swe_lun_eclipse_when(g.jd_tt - 2.0 - 1.0 / 24, SEFLG_SWIEPH, 0, tret, 0, serr),
                  0);
        // P1, U1, U2, U3, U4, P4 as the Swiss Ephemeris orders them.
        const double theirs[6] = {tret[6], tret[2], tret[4], tret[5], tret[3], tret[7]};
        for (int k = 0; k < 6; ++k) {
            if (std::isnan(g.e.contacts_utc[k]) || theirs[k] == 0) continue;
            const double d = (c.tt_of_utc(g.e.contacts_utc[k]) - swe_tt(theirs[k])) * SECONDS;
            // A phase that only grazes its shadow has contacts that move
            // fast with the shadow's radius (the two shadow rules differ by
            // about an arcsecond): held to a minute there.
            const bool long_phase = std::fabs(g.e.contacts_utc[k] - g.jd_utc) * 1440.0 > 40.0;
            if (long_phase) worst = std::max(worst, std::fabs(d));
            EXPECT_LT(std::fabs(d), long_phase ? 6.0 : 60.0) << g.jd_tt << " contact " << k;
        }
    }
    std::printf(
        "lunar contacts: largest difference from the Swiss Ephemeris %.1f s (phases "
        "over 40 minutes from greatest eclipse)\n",
        worst);
}

// Local circumstances at sites of a total, annular, hybrid and partial
// eclipse against the Swiss Ephemeris's local search.
TEST(SolarEclipses, LocalCircumstancesAgreeWithTheSwissEphemeris) {
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    struct Case {
        const char *where;
        double lat, lon, jd_tt;  // a day before the eclipse
        const char *kind;
    } cases[] = {
        {"Madras, Oregon", 44.63, -121.13, 2457985.5, "total"},
        {"Dallas", 32.78, -96.80, 2460407.5, "total"},
        {"Burgos, Spain", 42.34, -3.70, 2461263.5, "total"},
        {"Albuquerque", 35.08, -106.65, 2460230.5, "annular"},
        {"London", 51.51, -0.13, 2460053.5, "partial"},  // 2023-04-20 (none there)
        {"Paris", 48.86, 2.35, 2459876.5, "partial"},    // 2022-10-25
    };
    Context c;
    char serr[256];
    for (const Case &k : cases) {
        site_info site{k.lat, k.lon, 0.0, 10.0, 1010.0};
        const auto got = eclipses(c, k.jd_tt, k.jd_tt + 3.0, VELKAR_SKY_SOLAR_ECLIPSES, &site);
        if (std::strcmp(k.where, "London") == 0) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].e.has_local, 1);
            EXPECT_EQ(got[0].e.local.eclipsed, 0) << "the hybrid of 2023 April is not seen there";
            EXPECT_EQ(got[0].e.local.kind, nullptr);
            EXPECT_TRUE(std::isnan(got[0].e.local.contacts_utc[0]));
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << k.where;
        const velkar_eclipse_local &l = got[0].e.local;
        ASSERT_EQ(got[0].e.has_local, 1);
        ASSERT_EQ(l.eclipsed, 1) << k.where;
        EXPECT_STREQ(l.kind, k.kind) << k.where;
        double geo[3] = {k.lon, k.lat, 0.0}, tret[10] = {0}, attr[20] = {0};
        ASSERT_GT(swe_sol_eclipse_when_loc(k.jd_tt - 1.0, SEFLG_SWIEPH, geo, tret, attr, 0, serr),
                  0)
            << serr;
        const double theirs[5] = {tret[0], tret[1], tret[2], tret[3], tret[4]};
        const double ours[5] = {l.maximum_utc, l.contacts_utc[0], l.contacts_utc[1],
                                l.contacts_utc[2], l.contacts_utc[3]};
        for (int i = 0; i < 5; ++i) {
            if (theirs[i] == 0) {
                EXPECT_TRUE(std::isnan(ours[i])) << k.where << " " << i;
                continue;
            }
            const double d = (c.tt_of_utc(ours[i]) - swe_tt(theirs[i])) * SECONDS;
            std::printf("%-16s %d: %+.1f s\n", k.where, i, d);
            EXPECT_LT(std::fabs(d), i == 0 ? 20.0 : 3.0) << k.where << " " << i;
        }
        const double mag = l.kind[0] == 'p' ? attr[0] : attr[8];
        std::printf("%-16s magnitude %.4f (%.4f) obscuration %.4f (%.4f) altitude %.2f\n", k.where,
                    l.magnitude, mag, l.obscuration, attr[2], l.maximum_altitude_degrees);
        EXPECT_NEAR(l.magnitude, mag, 0.003) << k.where;
        // The Swiss Ephemeris gives (M/S)^2 in a total phase, the Sun's
        // disk covered and more.
        EXPECT_NEAR(l.obscuration, std::min(1.0, attr[2]), 0.003) << k.where;
        EXPECT_EQ(l.visible, 1);
    }
}
#endif

// What a site on the night side, at sunset and out of the penumbra gets
// on 2017-08-21: Bangkok lies behind the penumbra (the line to the Sun
// crosses it through the Earth): eclipsed but not visible, the Sun below
// the horizon at every contact; Lisbon sees the partial phase begin before
// sunset (visible, though the Sun is down at the maximum); Perth is not
// eclipsed, its fields empty.  Without a site no local circumstances.
TEST(SolarEclipses, NightSideSunsetAndNoSite) {
    Context c;
    const double day_before = 2457985.5;
    site_info bangkok{13.75, 100.5, 0.0, 10.0, 1010.0}, lisbon{38.72, -9.14, 0.0, 10.0, 1010.0},
        perth{-31.95, 115.86, 0.0, 10.0, 1010.0};
    auto got = eclipses(c, day_before, day_before + 3, VELKAR_SKY_SOLAR_ECLIPSES, &bangkok);
    ASSERT_EQ(got.size(), 1u);
    const velkar_eclipse_local night = got[0].e.local;
    EXPECT_EQ(night.eclipsed, 1);
    EXPECT_EQ(night.visible, 0);
    for (const double a : {night.contact_altitudes_degrees[0], night.contact_altitudes_degrees[3],
                           night.maximum_altitude_degrees})
        EXPECT_LT(a, 0.0);
    got = eclipses(c, day_before, day_before + 3, VELKAR_SKY_SOLAR_ECLIPSES, &lisbon);
    ASSERT_EQ(got.size(), 1u);
    const velkar_eclipse_local sunset = got[0].e.local;
    EXPECT_EQ(sunset.visible, 1);
    EXPECT_STREQ(sunset.kind, "partial");
    EXPECT_GT(sunset.contact_altitudes_degrees[0], 0.0);
    EXPECT_LT(sunset.maximum_altitude_degrees, 0.0);
    EXPECT_TRUE(std::isnan(sunset.contacts_utc[1]) && std::isnan(sunset.contacts_utc[2]));
    got = eclipses(c, day_before, day_before + 3, VELKAR_SKY_SOLAR_ECLIPSES, &perth);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].e.local.eclipsed, 0);
    EXPECT_EQ(got[0].e.local.magnitude, 0.0);
    EXPECT_TRUE(std::isnan(got[0].e.local.maximum_utc));
    got = eclipses(c, day_before, day_before + 3, VELKAR_SKY_SOLAR_ECLIPSES);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].e.has_local, 0);
}

// An eclipse belongs to the span that holds its greatest eclipse, not its
// full Moon: 2019-01-21, greatest eclipse at 05:12:18 UTC, full Moon at
// 05:16:05.
TEST(Eclipses, TheSpanHoldsGreatestEclipseNotTheSyzygy) {
    Context c;
    const double greatest = c.tt_of_utc(2458504.5 + (5 * 3600 + 12 * 60 + 18) / SECONDS);
    const double full = c.tt_of_utc(2458504.5 + (5 * 3600 + 16 * 60 + 5) / SECONDS);
    auto before = eclipses(c, greatest - 0.1, greatest + 10 / SECONDS, VELKAR_SKY_LUNAR_ECLIPSES);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_GT(full, greatest + 10 / SECONDS);  // the full Moon lies beyond this span
    EXPECT_NEAR(before[0].jd_tt, greatest, 1.0 / SECONDS);
    EXPECT_TRUE(
        eclipses(c, greatest + 10 / SECONDS, full + 0.1, VELKAR_SKY_LUNAR_ECLIPSES).empty());
}

TEST(Eclipses, RefusedOutsideTheEphemerisAndForABadSite) {
    Context c;
    std::string msg;
    eclipses(c, 2480000.5, 2480400.5, VELKAR_SKY_LUNAR_ECLIPSES, nullptr, VELKAR_ALMANAC_E_RANGE,
             &msg);
    EXPECT_NE(msg.find("outside the ephemeris"), std::string::npos) << msg;
    site_info bad{95.0, 0.0, 0.0, 10.0, 1010.0};
    eclipses(c, JD_2000, JD_2000 + 30, VELKAR_SKY_SOLAR_ECLIPSES, &bad, VELKAR_ALMANAC_E_ARGUMENT,
             &msg);
    EXPECT_NE(msg.find("site"), std::string::npos) << msg;
    EXPECT_EQ(velkar_almanac_sky_event_mask("lunar_eclipses"), VELKAR_SKY_LUNAR_ECLIPSES);
    EXPECT_STREQ(velkar_almanac_sky_event_name(VELKAR_SKY_SOLAR_ECLIPSE), "solar_eclipse");
    EXPECT_EQ(velkar_almanac_sky_event_mask("all") & VELKAR_SKY_SOLAR_ECLIPSES,
              VELKAR_SKY_SOLAR_ECLIPSES);
}

}  // namespace

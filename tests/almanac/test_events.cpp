// The events of the year (Moon phases, equinoxes and solstices, lunar
// apsides), checked against Skyfield on the same DE405 and counted over the
// century the bundled file spans.
#include <gtest/gtest.h>

#include <cmath>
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

using Context = velkar::test::SkyContext;

int collect(const velkar_sky_event *e, void *user) {
    static_cast<std::vector<velkar_sky_event> *>(user)->push_back(*e);
    return 0;
}

std::vector<velkar_sky_event> search(Context &c, double from, double to, unsigned kinds,
                                     int expect_rc = 0, std::string *msg_out = nullptr) {
    std::vector<velkar_sky_event> ev;
    char msg[600];
    EXPECT_EQ(velkar_almanac_sky_events(c.alm, nullptr, from, to, kinds, c.eph, c.image, collect,
                                        &ev, msg, sizeof msg),
              expect_rc)
        << msg;
    if (msg_out) *msg_out = msg;
    return ev;
}

constexpr double JD_2000 = 2451544.5;  // 2000-01-01 0h TT
constexpr double JD_2050 = 2469807.5;  // 2050-01-01 0h TT
// The Moon's and the Sun's events ("all" holds the planets' too).
constexpr unsigned MOON_AND_SUN = VELKAR_SKY_PHASES | VELKAR_SKY_SEASONS | VELKAR_SKY_APSIDES;

// Skyfield's events (scripts/make_skyfield_events_reference.py): the
// phases and seasons by its almanac functions, the apsides as extrema of
// the geometric distance, all on an SPK made from the bundled DE405 and
// both under IAU 2006/2000A.  Measured: phases within 0.013 s, seasons
// within 0.06 s (the light-time and deflection details of the two differ
// by some milliarcseconds, 0.01 s of the Moon's motion and 0.05 s of the
// Sun's), apsides within 1.1 s: Skyfield places an extremum from the
// distances alone, which a second from it changes by 0.1 mm.
TEST(AlmanacSkyEvents, AgreeWithSkyfieldFrom2000To2050) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) + "/tests/data/skyfield_events_reference.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::pair<std::string, double>> ref;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string name;
        double jd = 0;
        ls >> name >> jd;
        ref.emplace_back(name, jd);
    }
    Context c(VELKAR_MODEL_IAU2006);
    const std::vector<velkar_sky_event> ev = search(c, JD_2000, JD_2050, MOON_AND_SUN);
    ASSERT_EQ(ev.size(), ref.size());
    std::map<std::string, double> worst;  // seconds
    for (size_t i = 0; i < ev.size(); ++i) {
        const std::string name = velkar_almanac_sky_event_name(ev[i].kind);
        ASSERT_EQ(name, ref[i].first) << "event " << i << " at TT JD " << ev[i].jd_tt;
        const double ds = std::fabs(ev[i].jd_tt - ref[i].second) * 86400.0;
        worst[name] = std::max(worst[name], ds);
    }
    for (const auto &[name, ds] : worst) {
        const double tolerance = name == "perigee" || name == "apogee" ? 3.0 : 0.2;
        EXPECT_LT(ds, tolerance) << name;
        std::printf("%-18s largest difference from Skyfield %.3f s\n", name.c_str(), ds);
    }
}

// Over the century of the file, under the classic models: every calendar
// year holds 12 or 13 full Moons, one of each season in the order of the
// year, 13 or 14 perigees; the phases follow each other in order, as do
// perigee and apogee; the distances lie in the Moon's known range.
TEST(AlmanacSkyEvents, CountsAndOrderOverACentury) {
    Context c(VELKAR_MODEL_IAU1980);
    const double from = 2436934.5, to = 2473459.5;  // 1960-01-01 to 2060-01-01 TT
    const std::vector<velkar_sky_event> ev = search(c, from, to, MOON_AND_SUN);
    ASSERT_FALSE(ev.empty());
    std::map<int, std::map<int, int>> per_year;  // year -> kind -> count
    int last_phase = -1, last_season = -1, last_apsis = -1;
    double last_t = from;
    for (const velkar_sky_event &e : ev) {
        ASSERT_GE(e.jd_tt, last_t);
        ASSERT_LT(e.jd_tt, to);
        last_t = e.jd_tt;
        const int year = static_cast<int>(std::floor(1960.0 + (e.jd_tt - from) / 365.2425));
        ++per_year[year][e.kind];
        int *last = e.kind <= VELKAR_SKY_LAST_QUARTER        ? &last_phase
                    : e.kind <= VELKAR_SKY_DECEMBER_SOLSTICE ? &last_season
                                                             : &last_apsis;
        const int base = e.kind <= VELKAR_SKY_LAST_QUARTER        ? 0
                         : e.kind <= VELKAR_SKY_DECEMBER_SOLSTICE ? 4
                                                                  : 8;
        const int cycle = base == 8 ? 2 : 4;
        if (*last >= 0) {
            EXPECT_EQ(e.kind, base + (*last - base + 1) % cycle) << e.jd_tt;
        }
        *last = e.kind;
        if (e.kind >= VELKAR_SKY_PERIGEE) {
            EXPECT_GT(e.distance_km, 356300.0);
            EXPECT_LT(e.distance_km, 406800.0);
        } else {
            EXPECT_TRUE(std::isnan(e.distance_km));
        }
    }
    ASSERT_EQ(per_year.size(), 100u);
    for (auto &[year, n] : per_year) {
        EXPECT_GE(n[VELKAR_SKY_FULL_MOON], 12) << year;
        EXPECT_LE(n[VELKAR_SKY_FULL_MOON], 13) << year;
        for (int k = VELKAR_SKY_MARCH_EQUINOX; k <= VELKAR_SKY_DECEMBER_SOLSTICE; ++k)
            EXPECT_EQ(n[k], 1) << year << " " << velkar_almanac_sky_event_name(k);
        EXPECT_GE(n[VELKAR_SKY_PERIGEE], 13) << year;
        EXPECT_LE(n[VELKAR_SKY_PERIGEE], 14) << year;
    }
    // 100 years of 365.2425 days: 1236.8 synodic and 1325.6 anomalistic
    // months.
    int full = 0, perigees = 0;
    for (auto &[year, n] : per_year) {
        full += n[VELKAR_SKY_FULL_MOON];
        perigees += n[VELKAR_SKY_PERIGEE];
    }
    EXPECT_NEAR(full, 1236.8, 1.0);
    EXPECT_NEAR(perigees, 1325.6, 1.0);
}

TEST(AlmanacSkyEvents, KindNamesAndMasks) {
    EXPECT_EQ(velkar_almanac_sky_event_mask("phases"), VELKAR_SKY_PHASES);
    EXPECT_EQ(velkar_almanac_sky_event_mask("seasons"), VELKAR_SKY_SEASONS);
    EXPECT_EQ(velkar_almanac_sky_event_mask("apsides"), VELKAR_SKY_APSIDES);
    EXPECT_EQ(velkar_almanac_sky_event_mask("occultations"), VELKAR_SKY_OCCULTATIONS);
    for (int k = 0; k < VELKAR_SKY_EVENT_KINDS; ++k)
        EXPECT_EQ(velkar_almanac_sky_event_mask(velkar_almanac_sky_event_name(k)), 1u << k);
    EXPECT_EQ(velkar_almanac_sky_event_mask("all") & VELKAR_SKY_OCCULTATIONS,
              VELKAR_SKY_OCCULTATIONS);
    EXPECT_STREQ(velkar_almanac_sky_event_object(VELKAR_SKY_JUNE_SOLSTICE), "Sun");
    EXPECT_STREQ(velkar_almanac_sky_event_object(VELKAR_SKY_APOGEE), "Moon");
    EXPECT_EQ(velkar_almanac_sky_event_name(VELKAR_SKY_EVENT_KINDS), nullptr);
    EXPECT_EQ(velkar_almanac_sky_event_mask("eclipses"),
              VELKAR_SKY_LUNAR_ECLIPSES | VELKAR_SKY_SOLAR_ECLIPSES);
    EXPECT_EQ(velkar_almanac_sky_event_mask(nullptr), 0u);
}

TEST(AlmanacSkyEvents, RefusedSpansAndStops) {
    Context c(VELKAR_MODEL_IAU1980);
    const double nan = std::nan("");
    struct Bad {
        double from, to;
        unsigned kinds;
        int rc;
        const char *says;
    } cases[] = {
        {JD_2000, JD_2000 - 1, VELKAR_SKY_PHASES, VELKAR_ALMANAC_E_ARGUMENT, "in order"},
        {nan, JD_2000, VELKAR_SKY_PHASES, VELKAR_ALMANAC_E_ARGUMENT, "finite"},
        {JD_2000, JD_2000 + 200.1 * 365.25, VELKAR_SKY_PHASES, VELKAR_ALMANAC_E_ARGUMENT,
         "200 years"},
        {JD_2000, JD_2000 + 30, 0, VELKAR_ALMANAC_E_ARGUMENT, "kind"},
        {JD_2000, JD_2000 + 30, 1u << VELKAR_SKY_EVENT_KINDS, VELKAR_ALMANAC_E_ARGUMENT, "kind"},
        {JD_2000, JD_2000 + 30, VELKAR_SKY_OCCULTATIONS, VELKAR_ALMANAC_E_ARGUMENT, "need a site"},
        // The file ends on 2060-01-30.
        {2473400.5, 2473500.5, VELKAR_SKY_PHASES, VELKAR_ALMANAC_E_RANGE, "outside the ephemeris"},
    };
    for (const Bad &b : cases) {
        std::string msg;
        search(c, b.from, b.to, b.kinds, b.rc, &msg);
        EXPECT_NE(msg.find(b.says), std::string::npos) << msg;
    }
    char msg[200];
    EXPECT_EQ(velkar_almanac_sky_events(c.alm, nullptr, JD_2000, JD_2000 + 30, VELKAR_SKY_PHASES,
                                        c.eph, c.image, nullptr, nullptr, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    const site_info bad_site{nan, 10.0, 0.0, 10.0, 1010.0};
    EXPECT_EQ(velkar_almanac_sky_events_at(c.alm, nullptr, &bad_site, nan, JD_2000, JD_2000 + 30,
                                           VELKAR_SKY_OCCULTATIONS, c.eph, c.image, collect,
                                           nullptr, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("latitude"), std::string::npos) << msg;
    // A callback that asks to stop gets no more events.
    int seen = 0;
    auto stop_at_two = [](const velkar_sky_event *, void *user) {
        return ++*static_cast<int *>(user) == 2 ? 1 : 0;
    };
    EXPECT_EQ(velkar_almanac_sky_events(c.alm, nullptr, JD_2000, JD_2000 + 365, VELKAR_SKY_PHASES,
                                        c.eph, c.image, stop_at_two, &seen, msg, sizeof msg),
              0);
    EXPECT_EQ(seen, 2);
    // The new Moon of 2000-01-06 18:14 UT (published): found by the span of
    // that day, not by the spans that end before it or start after it.
    const std::vector<velkar_sky_event> day =
        search(c, JD_2000 + 5.0, JD_2000 + 6.0, VELKAR_SKY_PHASES);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].kind, VELKAR_SKY_NEW_MOON);
    EXPECT_NEAR((day[0].jd_utc - (JD_2000 + 5.0 + (18 * 60 + 14) / 1440.0)) * 1440.0, 0.0, 1.0);
    EXPECT_TRUE(search(c, JD_2000 + 5.0, day[0].jd_tt - 1e-6, VELKAR_SKY_PHASES).empty());
    EXPECT_TRUE(search(c, day[0].jd_tt + 1e-6, JD_2000 + 6.0, VELKAR_SKY_PHASES).empty());
}

// The Moon's light left it, at these TT dates (found by the search over the
// century), on a seam between two of the file's polynomials, where the two
// sides differ by some decimetres: the light time then has no exact fixed
// point and the iteration alternates.  It settles between the two, as
// close as the neighbouring instants say.
TEST(AlmanacSkyEvents, LightTimeAcrossASeamOfTheFile) {
    Context c(VELKAR_MODEL_IAU1980);
    char msg[200];
    for (double tjd : {2437187.5003831345, 2459275.7207563994}) {
        ASSERT_EQ(velkar_ephem_use_date(c.eph, tjd, c.image, msg, sizeof msg), 0) << msg;
        double at = 0, before = 0, after = 0;
        ASSERT_EQ(velkar_almanac_light_time_distance(tjd, 0.0, 11, nullptr, &at), 0) << tjd;
        ASSERT_EQ(velkar_almanac_light_time_distance(tjd - 1e-6, 0.0, 11, nullptr, &before), 0);
        ASSERT_EQ(velkar_almanac_light_time_distance(tjd + 1e-6, 0.0, 11, nullptr, &after), 0);
        EXPECT_NEAR(at, 0.5 * (before + after), 1.0 / 149597870.7) << tjd;  // 1 km
    }
}

}  // namespace

// The planets' events of 2020 against published times (to the hour they
// are given, converted from UTC to TT with 69.2 s) and against Skyfield on
// the SPK made from the bundled DE405 (the apparent places' ecliptic
// longitudes of date, the Sun's subtracted, searched by its find_discrete;
// its almanac.oppositions_conjunctions uses the J2000 ecliptic instead and
// differs by up to a minute), with the greatest elongations' angles as
// published.
TEST(PlanetEvents, Year2020AgainstPublishedAndSkyfield) {
    Context c(VELKAR_MODEL_IAU2006);
    constexpr double JD_2020 = 2458849.5, DT = 69.2 / 86400.0;
    const auto ev = search(c, JD_2020, JD_2020 + 366, VELKAR_SKY_PLANETS);
    struct Expect {
        int kind;
        const char *object;
        double jd_utc, tolerance_days, elongation;
    };
    constexpr double HOUR = 1.0 / 24.0, SECOND = 1.0 / 86400.0;
    const Expect expected[] = {
        // Skyfield, TT Julian dates less Delta T.
        {VELKAR_SKY_OPPOSITION, "Mars", 2459136.4771354 - DT, SECOND, NAN},
        {VELKAR_SKY_OPPOSITION, "Jupiter", 2459044.8330666 - DT, SECOND, NAN},
        {VELKAR_SKY_CONJUNCTION, "Saturn", 2458862.1367269 - DT, SECOND, NAN},
        {VELKAR_SKY_OPPOSITION, "Saturn", 2459051.4367271 - DT, SECOND, NAN},
        // Published: Venus east 2020-03-24 22h (46.1 degrees), west
        // 2020-08-13 0h (45.8), inferior conjunction 2020-06-03 18h;
        // Mercury's six greatest elongations and the angles.
        {VELKAR_SKY_GREATEST_ELONGATION_EAST, "Venus", 2458933.5 - 2 * HOUR, HOUR, 46.1},
        {VELKAR_SKY_GREATEST_ELONGATION_WEST, "Venus", 2459074.5, HOUR, 45.8},
        {VELKAR_SKY_INFERIOR_CONJUNCTION, "Venus", 2459004.25, HOUR, NAN},
        {VELKAR_SKY_GREATEST_ELONGATION_EAST, "Mercury", 2458890.0 + 2 * HOUR, HOUR, 18.2},
        {VELKAR_SKY_GREATEST_ELONGATION_WEST, "Mercury", 2458932.5 + 2 * HOUR, HOUR, 27.8},
        {VELKAR_SKY_GREATEST_ELONGATION_EAST, "Mercury", 2459005.0 + 1 * HOUR, HOUR, 23.6},
        {VELKAR_SKY_GREATEST_ELONGATION_WEST, "Mercury", 2459053.0 + 3 * HOUR, HOUR, 20.1},
        {VELKAR_SKY_GREATEST_ELONGATION_EAST, "Mercury", 2459124.0 + 4 * HOUR, HOUR, 25.8},
        {VELKAR_SKY_GREATEST_ELONGATION_WEST, "Mercury", 2459164.0 + 5 * HOUR, HOUR, 19.1},
    };
    for (const Expect &x : expected) {
        SCOPED_TRACE(std::string(velkar_almanac_sky_event_name(x.kind)) + " " + x.object);
        const velkar_sky_event *best = nullptr;
        for (const velkar_sky_event &e : ev)
            if (e.kind == x.kind && std::string(e.object) == x.object &&
                (!best || std::fabs(e.jd_utc - x.jd_utc) < std::fabs(best->jd_utc - x.jd_utc)))
                best = &e;
        ASSERT_NE(best, nullptr);
        EXPECT_NEAR(best->jd_utc, x.jd_utc, x.tolerance_days);
        if (std::isnan(x.elongation)) {
            EXPECT_TRUE(std::isnan(best->elongation_degrees));
        } else {
            EXPECT_NEAR(best->elongation_degrees, x.elongation, 0.05);
        }
    }
    for (size_t i = 1; i < ev.size(); ++i) EXPECT_LE(ev[i - 1].jd_tt, ev[i].jd_tt);
}

// Over the fifty years: Mercury has 6 or 7 greatest elongations a year,
// Mars an opposition every 2.1 years (one or none in a year), Venus and
// Mercury no opposition, and the stations of each planet alternate.
TEST(PlanetEvents, CountsOverFiftyYears) {
    Context c(VELKAR_MODEL_IAU2006);
    const auto ev = search(c, JD_2000, JD_2050, VELKAR_SKY_PLANETS);
    std::map<int, int> mercury_elongations, mars_oppositions;
    std::map<std::string, int> last_station;
    for (const velkar_sky_event &e : ev) {
        const int year = 2000 + static_cast<int>((e.jd_tt - JD_2000) / 365.25);
        const std::string obj = e.object;
        if (obj == "Mercury" && (e.kind == VELKAR_SKY_GREATEST_ELONGATION_EAST ||
                                 e.kind == VELKAR_SKY_GREATEST_ELONGATION_WEST))
            ++mercury_elongations[year];
        if (obj == "Mars" && e.kind == VELKAR_SKY_OPPOSITION) ++mars_oppositions[year];
        if (obj == "Mercury" || obj == "Venus") {
            EXPECT_NE(e.kind, VELKAR_SKY_OPPOSITION) << obj;
        }
        if (e.kind == VELKAR_SKY_STATIONARY_RETROGRADE || e.kind == VELKAR_SKY_STATIONARY_DIRECT) {
            EXPECT_NE(last_station[obj], e.kind) << obj << " at " << e.jd_tt;
            last_station[obj] = e.kind;
        }
    }
    for (int y = 2000; y < 2050; ++y) {
        EXPECT_GE(mercury_elongations[y], 6) << y;
        EXPECT_LE(mercury_elongations[y], 7) << y;
        EXPECT_LE(mars_oppositions[y], 1) << y;
    }
    int total = 0;
    for (const auto &kv : mars_oppositions) total += kv.second;
    EXPECT_NEAR(total, 50 / 2.135, 1.0);
}

namespace {

// An occultation's contact as the search reports it, copied out of the
// callback (its details live only during the call).
struct Contact {
    velkar_sky_event e;
    velkar_occultation d;
    std::string object;
};

std::vector<Contact> occultations(Context &c, const char *site_text, double from, double to,
                                  double mag_limit = NAN) {
    site_info site;
    char name[48], msg[600];
    EXPECT_EQ(velkar_almanac_parse_site(site_text, &site, name, sizeof name, msg, sizeof msg), 0);
    std::vector<Contact> out;
    auto keep = [](const velkar_sky_event *e, void *user) {
        static_cast<std::vector<Contact> *>(user)->push_back({*e, *e->occultation, e->object});
        return 0;
    };
    EXPECT_EQ(velkar_almanac_sky_events_at(c.alm, nullptr, &site, mag_limit, from, to,
                                           VELKAR_SKY_OCCULTATIONS, c.eph, c.image, keep, &out, msg,
                                           sizeof msg),
              0)
        << msg;
    return out;
}

double ut1_of(Context &c, double jd_tt) {
    velkar_instant t;
    EXPECT_EQ(velkar_almanac_instant(c.alm, VELKAR_SCALE_TT, jd_tt, nullptr, &t, nullptr, 0), 0);
    return t.jd_ut1;
}

}  // namespace

#ifdef VELKAR_HAVE_SWE
namespace {

// The position angle of (ra2, dec2) from (ra1, dec1), all in degrees.
double swe_position_angle(const double *moon, const double *obj) {
    constexpr double D = M_PI / 180.0;
    const double da = (obj[0] - moon[0]) * D;
    const double pa = std::atan2(std::cos(obj[1] * D) * std::sin(da),
                                 std::sin(obj[1] * D) * std::cos(moon[1] * D) -
                                     std::cos(obj[1] * D) * std::sin(moon[1] * D) * std::cos(da));
    return std::fmod(pa / D + 360.0, 360.0);
}

}  // namespace

// Contacts against the Swiss Ephemeris C library (its own ephemeris files
// and Delta T, the Moon's limb as a circle too): swe_lun_occult_when_loc's
// second and third contacts for a star (the first and fourth are the
// same), the means of the first and second, third and fourth for a
// planet, whose centre our contacts follow.  The position angles, the
// Moon's altitude and the limb (the sunlit half faces the Sun) against
// its topocentric places at our instants.
TEST(Occultations, ContactsAgainstSwissEphemeris) {
    Context c(VELKAR_MODEL_IAU2006);
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    struct Case {
        const char *site;  // latitude, longitude
        const char *object;
        int ipl;           // Swiss Ephemeris planet, or -1 for a star
        double search_ut;  // where its search starts, a day before
    } cases[] = {
        {"48.85,2.35", "Mars", SE_MARS, 2460661.9},         // Paris 2024-12-18
        {"48.85,2.35", "Saturn", SE_SATURN, 2460542.6},     // Paris 2024-08-21
        {"40.71,-74.0", "Venus", SE_VENUS, 2460407.2},      // New York 2024-04-07
        {"40.71,-74.0", "Spica", -1, 2460504.6},            // New York 2024-07-14
        {"40.71,-74.0", "Antares", -1, 2460317.1},          // New York 2024-01-08
        {"35.68,139.69", "Mars", SE_MARS, 2460434.6},       // Tokyo 2024-05-05
        {"-33.87,151.21", "Saturn", SE_SATURN, 2460433.5},  // Sydney 2024-05-03
        {"48.85,2.35", "Aldebaran", -1, 2458062.6},         // Paris 2017-11-06
        {"40.71,-74.0", "Aldebaran", -1, 2458117.5},        // New York 2017-12-30
        {"40.71,-74.0", "Regulus", -1, 2461073.6},          // New York 2026-02-03
        {"48.85,2.35", "Regulus", -1, 2461128.3},           // Paris 2026-03-29
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.object) + " from " + k.site);
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(k.site, "%lf,%lf", &lat, &lon), 2);
        double geo[3] = {lon, lat, 0.0}, tret[10] = {}, attr[20] = {};
        char star[64] = {}, serr[256] = {};
        std::snprintf(star, sizeof star, "%s", k.object);
        const bool is_star = k.ipl < 0;
        const int32 flags =
            swe_lun_occult_when_loc(k.search_ut, is_star ? 0 : k.ipl, is_star ? star : nullptr,
                                    SEFLG_SWIEPH, geo, tret, attr, 0, serr);
        ASSERT_GE(flags, 0) << serr;
        ASSERT_LT(tret[1] - k.search_ut, 2.0) << "the Swiss Ephemeris found a later one";
        const double expect[2] = {0.5 * (tret[1] + tret[2]), 0.5 * (tret[3] + tret[4])};
        const auto seen = occultations(c, k.site, tret[1] - 0.3, tret[4] + 0.3);
        std::vector<const Contact *> mine;
        for (const Contact &x : seen)
            if (x.object == k.object) mine.push_back(&x);
        // A contact with the Moon below the horizon is not reported.
        const bool up[2] = {(flags & SE_ECL_2ND_VISIBLE) != 0, (flags & SE_ECL_3RD_VISIBLE) != 0};
        ASSERT_EQ(mine.size(), static_cast<size_t>(up[0] + up[1]));
        swe_set_topo(lon, lat, 0.0);
        for (const Contact *p : mine) {
            const Contact &x = *p;
            const int i = x.e.kind == VELKAR_SKY_OCCULTATION_DISAPPEARANCE ? 0 : 1;
            EXPECT_TRUE(up[i]);
            const double ut = ut1_of(c, x.e.jd_tt);
            // Within 0.3 s for the planets and 2.6 s for the stars (the
            // star contacts wider apart: a Moon some 1 km larger), 3.1 s
            // on the oblique chord of Saturn from Sydney.
            EXPECT_NEAR((ut - expect[i]) * 86400.0, 0.0, 4.0);
            const int32 fl = SEFLG_SWIEPH | SEFLG_EQUATORIAL | SEFLG_TOPOCTR;
            double moon[6], obj[6], sun[6], hor[3];
            ASSERT_GE(swe_calc_ut(ut, SE_MOON, fl, moon, serr), 0) << serr;
            ASSERT_GE(swe_calc_ut(ut, SE_SUN, fl, sun, serr), 0) << serr;
            if (is_star) {
                ASSERT_GE(swe_fixstar2_ut(star, ut, fl, obj, serr), 0) << serr;
            } else {
                ASSERT_GE(swe_calc_ut(ut, k.ipl, fl, obj, serr), 0) << serr;
            }
            EXPECT_NEAR(x.d.position_angle_degrees, swe_position_angle(moon, obj), 0.5);
            swe_azalt(ut, SE_EQU2HOR, geo, 0, 0, moon, hor);
            EXPECT_NEAR(x.d.moon_altitude_degrees, hor[1], 0.05);
            EXPECT_NEAR(x.d.object_altitude_degrees, x.d.moon_altitude_degrees, 0.3);
            // The limb from the Swiss Ephemeris' Sun, unless the contact is
            // within 3 degrees of a cusp.
            const double from_sun = std::cos(
                (swe_position_angle(moon, obj) - swe_position_angle(moon, sun)) * M_PI / 180.0);
            if (std::fabs(from_sun) > 0.05) {
                EXPECT_STREQ(x.d.limb, from_sun > 0.0 ? "bright" : "dark");
            }
            EXPECT_GT(x.d.illuminated_fraction, 0.0);
            EXPECT_LT(x.d.illuminated_fraction, 1.0);
            EXPECT_EQ(x.d.star_index < 0, !is_star);
        }
    }
    swe_close();
}
#endif

// A year of occultations at one site against a brute-force search of the
// same places: the topocentric angle of every planet and bright star from
// the Moon every 6 hours, and each minute of the 6 hours whose two ends
// add up to under 7 degrees (the angle changes by under 1 degree an hour,
// so elsewhere it stays above 0.5), every minute inside the Moon's
// semi-diameter counted.  Each entry and exit
// with the Moon up is one contact of the search, within the minute; the
// search finds nothing the minutes do not show (but grazes under a
// minute, which they may step over).
TEST(Occultations, AYearAgainstMinuteSampling) {
    Context c(VELKAR_MODEL_IAU2006);
    const char *site_text = "40.71,-74.0";
    constexpr double FROM = 2460310.5, TO = FROM + 366;  // 2024 in TT
    const auto found = occultations(c, site_text, FROM, TO);
    site_info site;
    char name[48], msg[600];
    ASSERT_EQ(velkar_almanac_parse_site(site_text, &site, name, sizeof name, msg, sizeof msg), 0);
    std::vector<velkar_object> objects;
    for (const char *p :
         {"Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"}) {
        velkar_object o;
        ASSERT_EQ(velkar_almanac_object_by_name(p, &o, msg, sizeof msg), 0);
        objects.push_back(o);
    }
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_object o{};
        ASSERT_EQ(velkar_almanac_bright_star(i, &b), 0);
        o.type = VELKAR_OBJECT_STAR;
        ASSERT_EQ(velkar_almanac_catalog_to_entry(&b.star, &o.star, msg, sizeof msg), 0);
        std::snprintf(o.name, sizeof o.name, "%s", b.star.name);
        objects.push_back(o);
    }
    velkar_object moon;
    ASSERT_EQ(velkar_almanac_object_by_name("Moon", &moon, msg, sizeof msg), 0);
    // The angle less the semi-diameter (degrees) and the Moon's altitude.
    auto look = [&](double jd_tt, const velkar_object &o, double &alt) {
        velkar_instant t;
        velkar_place m, p;
        EXPECT_EQ(
            velkar_almanac_instant(c.alm, VELKAR_SCALE_TT, jd_tt, nullptr, &t, msg, sizeof msg), 0);
        EXPECT_EQ(velkar_almanac_place(&t, &moon, VELKAR_TOPOCENTRIC, &site, VELKAR_REFRACTION_NONE,
                                       c.eph, c.image, &m, msg, sizeof msg),
                  0);
        EXPECT_EQ(velkar_almanac_place(&t, &o, VELKAR_TOPOCENTRIC, &site, VELKAR_REFRACTION_NONE,
                                       c.eph, c.image, &p, msg, sizeof msg),
                  0);
        constexpr double D = M_PI / 180.0;
        const double cosang = std::sin(m.dec_degrees * D) * std::sin(p.dec_degrees * D) +
                              std::cos(m.dec_degrees * D) * std::cos(p.dec_degrees * D) *
                                  std::cos((m.ra_hours - p.ra_hours) * 15.0 * D);
        alt = m.altitude_degrees;
        return std::acos(std::min(1.0, cosang)) / D -
               std::asin(1737.4 / (m.distance_au * 149597870.7)) / D;
    };
    struct Brute {
        int kind;
        double jd_tt;  // the first minute past the contact
        std::string object;
    };
    std::vector<Brute> brute;
    for (const velkar_object &o : objects) {
        constexpr double STEP = 0.25;
        double alt = 0, prev = look(FROM, o, alt);
        for (double h = FROM; h < TO; h += STEP) {
            const double next = look(h + STEP, o, alt);
            if (prev + next < 7.0) {
                double before = prev;
                for (int k = 1; k <= 360; ++k) {
                    const double t = h + k / 1440.0;
                    double moon_alt = 0;
                    const double now = look(t, o, moon_alt);
                    if ((before < 0.0) != (now < 0.0) && moon_alt > 0.0)
                        brute.push_back({now < 0.0 ? VELKAR_SKY_OCCULTATION_DISAPPEARANCE
                                                   : VELKAR_SKY_OCCULTATION_REAPPEARANCE,
                                         t, o.name});
                    before = now;
                }
            }
            prev = next;
        }
    }
    ASSERT_GE(brute.size(), 8u);  // Venus, Neptune, Spica and Antares this year
    for (const Brute &b : brute) {
        bool matched = false;
        for (const Contact &x : found)
            matched |= x.e.kind == b.kind && x.object == b.object && x.e.jd_tt <= b.jd_tt + 1e-7 &&
                       x.e.jd_tt > b.jd_tt - 1.0 / 1440 - 1e-7;
        EXPECT_TRUE(matched) << b.object << " " << velkar_almanac_sky_event_name(b.kind)
                             << " at TT " << b.jd_tt;
    }
    for (const Contact &x : found) {
        bool matched = false;
        for (const Brute &b : brute)
            matched |= x.e.kind == b.kind && x.object == b.object &&
                       std::fabs(x.e.jd_tt - b.jd_tt) < 2.0 / 1440;
        // Only a contact of a graze under a minute long may be missing,
        // and it lies within a minute of the other.
        if (!matched) {
            bool graze = false;
            for (const Contact &y : found)
                graze |= &y != &x && y.object == x.object &&
                         std::fabs(y.e.jd_tt - x.e.jd_tt) < 1.0 / 1440;
            EXPECT_TRUE(graze) << x.object << " " << velkar_almanac_sky_event_name(x.e.kind)
                               << " at TT " << x.e.jd_tt;
        }
        EXPECT_GT(x.d.moon_altitude_degrees, 0.0);
    }
}

// A long span is searched a year at a time: the contacts of two years are
// those of the two spans it splits into, to the millisecond, with none lost
// or doubled at the seams.
TEST(Occultations, LongSpanIsTheSumOfItsParts) {
    Context c(VELKAR_MODEL_IAU2006);
    constexpr double FROM = 2460096.5, SPLIT = 2460384.5, TO = 2460827.5;  // 2023-06 to 2025-06
    const auto whole = occultations(c, "40.71,-74.0", FROM, TO);
    auto parts = occultations(c, "40.71,-74.0", FROM, SPLIT);
    const auto second = occultations(c, "40.71,-74.0", SPLIT, TO);
    parts.insert(parts.end(), second.begin(), second.end());
    ASSERT_EQ(whole.size(), parts.size());
    ASSERT_GE(whole.size(), 15u);
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].object, parts[i].object);
        EXPECT_EQ(whole[i].e.kind, parts[i].e.kind);
        EXPECT_NEAR(whole[i].e.jd_tt, parts[i].e.jd_tt, 1e-8);
    }
}

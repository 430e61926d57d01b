// The events of the year (Moon phases, equinoxes and solstices, lunar
// apsides), checked against Skyfield on the same DE405 and counted over the
// century the bundled file spans.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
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

// Without a site "all" leaves the occultations out and naming them is
// refused; with one every kind stays.
TEST(AlmanacSkyEvents, KindsForSiteLeaveOccultationsToASite) {
    const unsigned all = velkar_almanac_sky_event_mask("all");
    const unsigned occ = VELKAR_SKY_OCCULTATIONS;
    const struct {
        unsigned kinds;
        const char *list;
        int with_site, rc;
        unsigned out;
    } cases[] = {
        {all, "all", 0, 0, all & ~occ},
        {all, "all", 1, 0, all},
        {all | VELKAR_SKY_PHASES, "phases,all", 0, 0, all & ~occ},
        {occ, "occultations", 0, VELKAR_ALMANAC_E_ARGUMENT, 7u},
        {all, "all,occultation_reappearance", 0, VELKAR_ALMANAC_E_ARGUMENT, 7u},
        {occ, "occultations", 1, 0, occ},
        {VELKAR_SKY_PHASES, "phases", 0, 0, VELKAR_SKY_PHASES},
        {all, nullptr, 0, 0, all & ~occ},
    };
    for (const auto &k : cases) {
        unsigned out = 7;
        EXPECT_EQ(velkar_almanac_sky_kinds_for_site(k.kinds, k.list, k.with_site, &out), k.rc)
            << (k.list ? k.list : "null");
        EXPECT_EQ(out, k.out) << (k.list ? k.list : "null") << " " << k.with_site;
    }
    EXPECT_EQ(velkar_almanac_sky_kinds_for_site(all, "all", 0, nullptr), VELKAR_ALMANAC_E_ARGUMENT);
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

// ------------------------------------------------------------------
// Comets and asteroids
// ------------------------------------------------------------------

namespace {

const std::string DATA = std::string(VELKAR_SOURCE_DIR) + "/tests/data/";

// The body text names in the element file at path.
velkar_minor_body minor_body(const std::string &path, const char *text) {
    velkar_minor_list *list = nullptr;
    char msg[600];
    EXPECT_EQ(velkar_almanac_minor_read(path.c_str(), &list, msg, sizeof msg), 0) << msg;
    const long k = velkar_almanac_minor_find(list, text);
    EXPECT_GE(k, 0) << text;
    velkar_minor_body b = velkar_almanac_minor_bodies(list)[k < 0 ? 0 : k];
    velkar_almanac_minor_free(list);
    return b;
}

// As collect, with the body's name (valid only during the callback) kept
// in a set of names that outlives the events.
int collect_minor(const velkar_sky_event *e, void *user) {
    static std::set<std::string> names;
    velkar_sky_event copy = *e;
    copy.object = names.insert(e->object).first->c_str();
    static_cast<std::vector<velkar_sky_event> *>(user)->push_back(copy);
    return 0;
}

std::vector<velkar_sky_event> minor_search(Context &c, const velkar_minor_body &b, double from,
                                           double to, unsigned kinds, int expect_rc = 0,
                                           std::string *msg_out = nullptr) {
    std::vector<velkar_sky_event> ev;
    char msg[600];
    EXPECT_EQ(velkar_almanac_minor_events(c.alm, nullptr, &b, 1, from, to, kinds, c.eph, c.image,
                                          collect_minor, &ev, msg, sizeof msg),
              expect_rc)
        << msg;
    if (msg_out) *msg_out = msg;
    return ev;
}

constexpr double JD_2025 = 2460676.5;  // 2025-01-01 0h TT

#ifdef VELKAR_HAVE_SWE
// The Swiss Ephemeris' apparent geocentric ecliptic longitude of date of
// Ceres less the Sun's (its numerically integrated asteroid file), and
// the rate of Ceres' longitude, degrees a day.
void swe_ceres(double jd_tt, double &minus_sun, double &rate) {
    double x[6], s[6];
    char err[256];
    ASSERT_GE(swe_calc(jd_tt, SE_CERES, SEFLG_SWIEPH | SEFLG_SPEED, x, err), 0) << err;
    ASSERT_GE(swe_calc(jd_tt, SE_SUN, SEFLG_SWIEPH | SEFLG_SPEED, s, err), 0) << err;
    minus_sun = std::remainder(x[0] - s[0], 360.0);
    rate = x[3];
}

// Ceres' events of 2025-2026 on the two-body orbit of its osculating
// elements of 2025-05-05 from the Swiss Ephemeris asteroid file
// (seas_18.se1, an integration with the planets' pull), against the same
// events of that integration, found by bisection.  What the two-body orbit
// leaves out (Jupiter's pull above all) grows from the epoch: measured,
// the conjunctions and the opposition (80 to 375 days out) within 75 s,
// the stations, where the longitude stands still, within 190 s in the
// first 200 days and 82 minutes at 566 days.
TEST(MinorEvents, CeresAgainstSwissEphemeris) {
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    Context c(VELKAR_MODEL_IAU2006);
    velkar_minor_body ceres = minor_body(DATA + "mpcorb_excerpt.dat", "Ceres");
    // The file's heliocentric osculating elements at 2025-05-05 0h TT on
    // the ecliptic and equinox of J2000: q, e, i, node, peri, tp.
    double el[50];
    char err[256];
    ASSERT_GE(swe_get_orbital_elements(2460800.5, SE_CERES, SEFLG_SWIEPH | SEFLG_J2000, el, err), 0)
        << err;
    ceres.orbit = velkar_orbit{el[15], el[1], el[2], el[3], el[4], el[14]};
    const auto ev = minor_search(c, ceres, JD_2025, JD_2025 + 731.0, VELKAR_SKY_MINOR);
    struct Expected {
        int kind;
        const char *date;  // roughly, to match the events up
        double tolerance_s;
    };
    const Expected table[] = {
        {VELKAR_SKY_CONJUNCTION, "2025-02-14", 120},
        {VELKAR_SKY_STATIONARY_RETROGRADE, "2025-08-11", 300},
        {VELKAR_SKY_OPPOSITION, "2025-10-02", 120},
        {VELKAR_SKY_CLOSEST_APPROACH, "2025-10-03", NAN},
        {VELKAR_SKY_STATIONARY_DIRECT, "2025-11-22", 300},
        {VELKAR_SKY_CONJUNCTION, "2026-05-15", 120},
        {VELKAR_SKY_STATIONARY_RETROGRADE, "2026-11-22", 2 * 3600},
    };
    ASSERT_EQ(ev.size(), std::size(table));
    for (size_t k = 0; k < ev.size(); ++k) {
        const velkar_sky_event &e = ev[k];
        const Expected &x = table[k];
        EXPECT_EQ(e.kind, x.kind) << k;
        EXPECT_STREQ(e.object, "Ceres");
        if (std::isnan(x.tolerance_s)) continue;
        // The reference: a zero of Ceres' longitude less the Sun's (less
        // 180) or of its rate, bisected within two days of ours.
        const bool station =
            x.kind == VELKAR_SKY_STATIONARY_RETROGRADE || x.kind == VELKAR_SKY_STATIONARY_DIRECT;
        const double target = x.kind == VELKAR_SKY_OPPOSITION ? 180.0 : 0.0;
        auto f = [&](double t) {
            double d = 0, r = 0;
            swe_ceres(t, d, r);
            return station ? r : std::remainder(d - target, 360.0);
        };
        double a = e.jd_tt - 2.0, b = e.jd_tt + 2.0;
        const double fa = f(a);
        ASSERT_LT(fa * f(b), 0.0) << k;
        for (int i = 0; i < 60; ++i) {
            const double m = 0.5 * (a + b);
            (f(m) < 0.0) == (fa < 0.0) ? a = m : b = m;
        }
        EXPECT_NEAR(e.jd_tt, 0.5 * (a + b), x.tolerance_s / 86400.0)
            << k << " " << velkar_almanac_sky_event_name(e.kind) << " off by "
            << (e.jd_tt - 0.5 * (a + b)) * 86400.0 << " s";
    }
    swe_close();
}
#endif

// Perihelion is the elements' tp (tp plus whole periods for an ellipse),
// with q; the closest approach a least geocentric distance.  Comet
// Tsuchinshan-ATLAS (C/2023 A3, hyperbolic) came nearest the Earth on
// 2024 October 12 at 0.47 AU (JPL's close-approach data: 0.4708 AU); Ceres'
// perihelia come every 4.6 years.
TEST(MinorEvents, PerihelionIsTheElementsTimeOfPerihelion) {
    Context c(VELKAR_MODEL_IAU2006);
    const velkar_minor_body comet = minor_body(DATA + "cometels_excerpt.txt", "C/2023 A3");
    const double tp = comet.orbit.tp;
    auto ev = minor_search(c, comet, tp - 60.0, tp + 60.0,
                           (1u << VELKAR_SKY_PERIHELION) | (1u << VELKAR_SKY_CLOSEST_APPROACH));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, VELKAR_SKY_PERIHELION);
    EXPECT_EQ(ev[0].jd_tt, tp);
    EXPECT_EQ(ev[0].distance_au, comet.orbit.q);
    EXPECT_STREQ(ev[0].object, "Tsuchinshan-ATLAS");
    EXPECT_EQ(ev[1].kind, VELKAR_SKY_CLOSEST_APPROACH);
    EXPECT_NEAR(ev[1].jd_tt, 2460596.0, 0.5);  // 2024-10-12 12h TT
    EXPECT_NEAR(ev[1].distance_au, 0.4708, 0.002);
    EXPECT_TRUE(std::isnan(ev[1].elongation_degrees));

    const velkar_minor_body ceres = minor_body(DATA + "mpcorb_excerpt.dat", "Ceres");
    const velkar_orbit &o = ceres.orbit;
    const double a = o.q / (1.0 - o.e);
    const double period = 2.0 * M_PI * a * std::sqrt(a) / 0.01720209895;
    ev = minor_search(c, ceres, JD_2000, JD_2050, 1u << VELKAR_SKY_PERIHELION);
    ASSERT_EQ(ev.size(), 10u);  // 50 years of a 4.6-year period
    for (const velkar_sky_event &e : ev) {
        const double k = std::round((e.jd_tt - o.tp) / period);
        EXPECT_NEAR(e.jd_tt, o.tp + k * period, 1e-6);
        EXPECT_EQ(e.distance_au, o.q);
    }
    EXPECT_LT(ev.front().jd_tt - JD_2000, period);
    EXPECT_LT(JD_2050 - ev.back().jd_tt, period);
}

// An asteroid on an Earth-crossing orbit (e 0.5) whose perihelion (or
// aphelion) lies dist AU outside the Earth's heliocentric place at jd_tt,
// on its line from the Sun: it passes some |dist| AU from the Earth near
// jd_tt, at opposition (dist > 0) or conjunction, faster than the Earth at
// perihelion and slower at aphelion.
velkar_minor_body passing_asteroid(Context &c, double jd_tt, double dist, bool aphelion = false) {
    velkar_instant t;
    velkar_object sun;
    velkar_place p;
    char msg[600];
    EXPECT_EQ(velkar_almanac_instant(c.alm, VELKAR_SCALE_TT, jd_tt, nullptr, &t, msg, sizeof msg),
              0);
    EXPECT_EQ(velkar_almanac_object_by_name("Sun", &sun, nullptr, 0), 0);
    EXPECT_EQ(velkar_almanac_place(&t, &sun, VELKAR_ASTROMETRIC, nullptr, VELKAR_REFRACTION_NONE,
                                   c.eph, c.image, &p, msg, sizeof msg),
              0)
        << msg;
    // The Earth's heliocentric ecliptic longitude of J2000: opposite the
    // Sun's geocentric one.
    const double eps = 23.4392911 * M_PI / 180.0, ra = p.ra_hours * M_PI / 12.0,
                 dec = p.dec_degrees * M_PI / 180.0;
    const double y = std::cos(dec) * std::sin(ra) * std::cos(eps) + std::sin(dec) * std::sin(eps);
    const double lon = std::atan2(y, std::cos(dec) * std::cos(ra)) * 180.0 / M_PI + 180.0;
    velkar_minor_body b{};
    std::snprintf(b.name, sizeof b.name, "Passer");
    b.kind = VELKAR_MINOR_ASTEROID;
    // Perihelion (or aphelion) at the ascending node, where the orbit
    // meets the ecliptic.
    const double e = 0.5, r = p.distance_au + dist;
    b.orbit = velkar_orbit{r, e, 5.0, std::fmod(lon, 360.0), 0.0, jd_tt};
    if (aphelion) {
        const double a = r / (1.0 + e);
        b.orbit.q = a * (1.0 - e);
        b.orbit.peri = 180.0;
        b.orbit.tp = jd_tt - M_PI * a * std::sqrt(a) / 0.01720209895;  // half a period before
    }
    b.h = b.g = b.m1 = b.k1 = b.m2 = b.k2 = NAN;
    return b;
}

// The events of body b over [from, to) from a scan of its apparent
// longitude less the Sun's, its longitude and its geocentric distance
// every STEP days: sign changes, and extrema among three samples.
constexpr double SCAN_STEP = 0.005;
std::vector<std::pair<int, double>> scan_events(Context &c, const velkar_minor_body &b, double from,
                                                double to) {
    velkar_object obj, sun;
    velkar_almanac_object_from_minor(&b, &obj);
    velkar_almanac_object_by_name("Sun", &sun, nullptr, 0);
    struct Scan {
        double t, minus_sun, longitude, au;
    };
    auto lon = [](const velkar_place &p, double obliquity) {
        const double e = obliquity * M_PI / 180.0, ra = p.ra_hours * M_PI / 12.0,
                     d = p.dec_degrees * M_PI / 180.0;
        return std::atan2(std::cos(d) * std::sin(ra) * std::cos(e) + std::sin(d) * std::sin(e),
                          std::cos(d) * std::cos(ra)) *
               180.0 / M_PI;
    };
    auto scan = [&](double jd) {
        velkar_instant t;
        velkar_place pb, ps;
        char msg[600];
        velkar_almanac_instant(c.alm, VELKAR_SCALE_TT, jd, nullptr, &t, msg, sizeof msg);
        EXPECT_EQ(velkar_almanac_place(&t, &obj, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE,
                                       c.eph, c.image, &pb, msg, sizeof msg),
                  0);
        velkar_almanac_place(&t, &sun, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE, c.eph,
                             c.image, &ps, msg, sizeof msg);
        double mo = 0, to = 0, eq = 0, dp = 0, de = 0;
        earthtilt(t.jd_tdb, &mo, &to, &eq, &dp, &de);
        return Scan{jd, std::remainder(lon(pb, to) - lon(ps, to), 360.0), lon(pb, to),
                    pb.distance_au};
    };
    std::vector<std::pair<int, double>> ref;
    Scan older = scan(from - SCAN_STEP), prev = scan(from);
    for (double t = from + SCAN_STEP; t < to; t += SCAN_STEP) {
        const Scan cur = scan(t);
        const double f0 = std::remainder(prev.minus_sun - 180.0, 360.0),
                     f1 = std::remainder(cur.minus_sun - 180.0, 360.0);
        if ((f0 < 0) != (f1 < 0) && std::fabs(f0 - f1) < 90.0)
            ref.push_back({VELKAR_SKY_OPPOSITION, prev.t});
        if ((prev.minus_sun < 0) != (cur.minus_sun < 0) &&
            std::fabs(prev.minus_sun - cur.minus_sun) < 90.0)
            ref.push_back({VELKAR_SKY_CONJUNCTION, prev.t});
        const double d0 = std::remainder(prev.longitude - older.longitude, 360.0),
                     d1 = std::remainder(cur.longitude - prev.longitude, 360.0);
        if (d0 > 0 && d1 <= 0) ref.push_back({VELKAR_SKY_STATIONARY_RETROGRADE, prev.t});
        if (d0 < 0 && d1 >= 0) ref.push_back({VELKAR_SKY_STATIONARY_DIRECT, prev.t});
        if (prev.au < older.au && prev.au <= cur.au)
            ref.push_back({VELKAR_SKY_CLOSEST_APPROACH, prev.t});
        older = prev;
        prev = cur;
    }
    return ref;
}

// Bodies passing 0.05 AU from the Earth, outside its orbit at opposition
// (faster or slower than the Earth) and inside it at conjunction, their places against the Sun
// changing by up to 6 degrees a day: the search steps finer as they near and finds the same events
// as a scan every 0.005 day.  One that comes within 0.01 AU is refused, naming it.
TEST(MinorEvents, NearEarthPassFoundWithFinerSteps) {
    Context c(VELKAR_MODEL_IAU2006);
    const double t0 = 2461135.5;  // 2026-04-05, the Earth at 1.00 AU
    const struct {
        double dist;
        bool aphelion;
    } passes[] = {{0.05, false}, {-0.05, false}, {0.05, true},
                  {0.012, true}, {-0.012, true}, {0.012, false}};
    for (const auto &pass : passes) {
        const double dist = pass.dist;
        const velkar_minor_body b = passing_asteroid(c, t0, dist, pass.aphelion);
        const auto ev = minor_search(c, b, t0 - 60.0, t0 + 60.0,
                                     VELKAR_SKY_MINOR & ~(1u << VELKAR_SKY_PERIHELION));
        const auto ref = scan_events(c, b, t0 - 60.0, t0 + 60.0);
        ASSERT_EQ(ev.size(), ref.size()) << dist;
        for (size_t k = 0; k < ev.size(); ++k) {
            EXPECT_EQ(ev[k].kind, ref[k].first) << dist << " " << k;
            EXPECT_NEAR(ev[k].jd_tt, ref[k].second, 2.0 * SCAN_STEP) << dist << " " << k;
            if (ev[k].kind == VELKAR_SKY_CLOSEST_APPROACH) {
                EXPECT_NEAR(ev[k].distance_au, std::fabs(dist), 0.01);
            }
        }
    }

    std::string msg;
    const velkar_minor_body near = passing_asteroid(c, t0, 0.003);
    minor_search(c, near, t0 - 40.0, t0 + 40.0, VELKAR_SKY_MINOR, VELKAR_ALMANAC_E_COMPUTE, &msg);
    EXPECT_NE(msg.find("Passer"), std::string::npos) << msg;
    EXPECT_NE(msg.find("0.01 AU"), std::string::npos) << msg;
}

// What the search refuses, and the kinds' names.
TEST(MinorEvents, ArgumentsAndKinds) {
    Context c(VELKAR_MODEL_IAU2006);
    const velkar_minor_body ceres = minor_body(DATA + "mpcorb_excerpt.dat", "Ceres");
    std::vector<velkar_sky_event> ev;
    char msg[600];
    EXPECT_EQ(velkar_almanac_minor_events(c.alm, nullptr, &ceres, 0, JD_2025, JD_2025 + 10,
                                          VELKAR_SKY_MINOR, c.eph, c.image, collect, &ev, msg,
                                          sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    // The Moon's kinds are none of a comet's or asteroid's.
    minor_search(c, ceres, JD_2025, JD_2025 + 10, VELKAR_SKY_PHASES, VELKAR_ALMANAC_E_ARGUMENT);
    minor_search(c, ceres, JD_2025 + 10, JD_2025, VELKAR_SKY_MINOR, VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_sky_event_mask("minor"), VELKAR_SKY_MINOR);
    EXPECT_EQ(velkar_almanac_sky_event_mask("perihelion"), 1u << VELKAR_SKY_PERIHELION);
    EXPECT_EQ(velkar_almanac_sky_event_mask("closest_approach"), 1u << VELKAR_SKY_CLOSEST_APPROACH);
    EXPECT_STREQ(velkar_almanac_sky_event_object(VELKAR_SKY_PERIHELION), "minor");
    // The planets' search has no perihelia: asked for alone, nothing.
    EXPECT_TRUE(search(c, JD_2025, JD_2025 + 400, 1u << VELKAR_SKY_PERIHELION).empty());
    // Within the ephemeris' span only.
    std::string why;
    minor_search(c, ceres, 2200000.5, 2200010.5, VELKAR_SKY_MINOR, VELKAR_ALMANAC_E_RANGE, &why);
    EXPECT_NE(why.find("Ceres"), std::string::npos) << why;
}

}  // namespace

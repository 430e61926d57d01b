// The night at a site: the Sun's times against its own event search, and
// the objects listed against altitudes sampled through the dark, at a
// temperate site and on both sides of the polar circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace {

struct Context {
    velkar_almanac *alm = nullptr;
    velkar_ephem *eph = nullptr;
    JPLEphemType *image = new JPLEphemType;
    Context() {
        char msg[512];
        EXPECT_EQ(velkar_almanac_open(nullptr, nullptr, &alm, msg, sizeof msg), 0) << msg;
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
    }
    ~Context() {
        setJPLPtr(nullptr);
        velkar_ephem_close(eph);
        velkar_almanac_close(alm);
        delete image;
    }
};

struct Result {
    int rc = -1;
    velkar_tonight night{};
    std::vector<velkar_tonight_object> objects;
};

Result tonight(Context &c, const site_info &site, double from, double mag) {
    Result r;
    r.objects.resize(400);
    int count = 0;
    char msg[600];
    r.rc = velkar_almanac_tonight(c.alm, &site, from, from + 1.0, mag, nullptr, c.eph, c.image,
                                  &r.night, r.objects.data(), static_cast<int>(r.objects.size()),
                                  &count, msg, sizeof msg);
    EXPECT_EQ(r.rc, 0) << msg;
    r.objects.resize(static_cast<size_t>(count));
    return r;
}

// The highest geometric topocentric altitude of obj in [from, to], sampled
// every 5 minutes and at both ends.
double highest(Context &c, const site_info &site, const velkar_object &obj, double from,
               double to) {
    double best = -90;
    for (double jd = from;; jd = std::fmin(jd + 5.0 / 1440.0, to)) {
        velkar_instant t;
        velkar_place p;
        EXPECT_EQ(velkar_almanac_instant(c.alm, VELKAR_SCALE_UTC, jd, nullptr, &t, nullptr, 0), 0);
        EXPECT_EQ(velkar_almanac_place(&t, &obj, VELKAR_APPARENT, &site, VELKAR_REFRACTION_NONE,
                                       c.eph, c.image, &p, nullptr, 0),
                  0);
        best = std::fmax(best, p.altitude_degrees);
        if (jd >= to) return best;
    }
}

TEST(Tonight, ObjectsUpInTheDarkAndNoOthers) {
    Context c;
    // Paranal, the night of 2026-12-21 (local noon, UTC-3, to noon).
    const site_info site = {-24.6272, -70.4042, 2635.0, 10.0, 1010.0};
    const double from = 2461396.5 + 15.0 / 24.0;
    const Result r = tonight(c, site, from, 2.0);
    const velkar_tonight &n = r.night;

    // The Sun's times are its events', in their order through the night.
    velkar_object sun;
    ASSERT_EQ(velkar_almanac_object_by_name("Sun", &sun, nullptr, 0), 0);
    std::vector<velkar_event> ev(32);
    int count = 0;
    ASSERT_EQ(
        velkar_almanac_events_with(c.alm, &sun, &site, from, from + 1.0, VELKAR_EVENTS_TWILIGHT,
                                   nullptr, c.eph, c.image, ev.data(), 32, &count, nullptr, 0),
        0);
    ev.resize(static_cast<size_t>(count));
    ASSERT_EQ(ev.size(), 9u);  // transit, then the night's eight
    const double order[] = {
        n.sunset,        n.civil_dusk, n.nautical_dusk, n.astronomical_dusk, n.astronomical_dawn,
        n.nautical_dawn, n.civil_dawn, n.sunrise};
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(order[k], ev[k + 1].jd_utc) << k;
    EXPECT_EQ(n.dark_from, n.sunset);
    EXPECT_EQ(n.dark_to, n.sunrise);
    EXPECT_NEAR(n.jd_middle, 0.5 * (n.sunset + n.sunrise), 1e-9);
    // Full Moon falls on 2026-12-24: a waxing gibbous Moon, rising in the
    // afternoon and setting before dawn.
    EXPECT_STREQ(n.moon_phase_name, "waxing_gibbous");
    EXPECT_GT(n.moon_illuminated_fraction, 0.85);
    EXPECT_LT(n.moonrise, n.sunset);
    EXPECT_LT(n.moonset, n.sunrise);

    // Listed: exactly the candidates above the rise-set horizon (centre at
    // -34') at some moment of the dark, by sampled altitudes; a margin of
    // 0.05 degrees leaves out those that only graze it.
    std::set<std::string> listed;
    for (size_t k = 0; k < r.objects.size(); ++k) {
        const velkar_tonight_object &o = r.objects[k];
        listed.insert(o.object.name);
        EXPECT_LT(o.magnitude, 2.0) << o.object.name;
        if (k > 0 && !std::isnan(o.transit)) {
            EXPECT_GE(o.transit, r.objects[k - 1].transit) << o.object.name;
        }
        if (!std::isnan(o.rise)) {
            EXPECT_LT(o.rise, o.transit) << o.object.name;
        }
        if (!std::isnan(o.set)) {
            EXPECT_GT(o.set, o.transit) << o.object.name;
        }
    }
    const double horizon = -34.0 / 60.0;
    std::vector<std::string> names = {"Mercury", "Venus", "Mars", "Jupiter", "Saturn"};
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        if (b.vmag >= 2.0) break;
        names.emplace_back(b.star.name);
    }
    for (const std::string &name : names) {
        velkar_object obj;
        ASSERT_EQ(velkar_almanac_object_by_name(name.c_str(), &obj, nullptr, 0), 0);
        const double h = highest(c, site, obj, n.dark_from, n.dark_to);
        if (std::fabs(h - horizon) < 0.05) continue;
        EXPECT_EQ(listed.count(name), h > horizon ? 1u : 0u) << name << " highest " << h;
    }
    EXPECT_EQ(listed.count("Canopus"), 1u);
    EXPECT_EQ(listed.count("Polaris"), 0u);  // fainter than 2.0, and below the horizon
}

TEST(Tonight, PolarDayAndPolarNight) {
    Context c;
    const site_info svalbard = {78.22, 15.65, 0.0, 10.0, 1010.0};
    // Midsummer: the Sun never sets, there is no dark and nothing is listed.
    const Result day = tonight(c, svalbard, 2461212.5 + 11.0 / 24.0, 2.0);
    EXPECT_TRUE(std::isnan(day.night.sunset) && std::isnan(day.night.dark_from));
    EXPECT_TRUE(day.objects.empty());
    // Midwinter: all of the span is dark; circumpolar stars have no rising
    // or setting, Capella (Dec +46) among them.
    const Result dark = tonight(c, svalbard, 2461396.5 + 11.0 / 24.0, 2.0);
    EXPECT_TRUE(std::isnan(dark.night.sunset) && std::isnan(dark.night.sunrise));
    EXPECT_EQ(dark.night.dark_from, 2461396.5 + 11.0 / 24.0);
    bool capella = false;
    for (const velkar_tonight_object &o : dark.objects)
        if (std::string(o.object.name) == "Capella") {
            capella = true;
            EXPECT_TRUE(std::isnan(o.rise) && std::isnan(o.set));
            EXPECT_FALSE(std::isnan(o.transit));
        }
    EXPECT_TRUE(capella);
}

TEST(Tonight, ArgumentsAndCapacity) {
    Context c;
    const site_info site = {51.48, 0.0, 0.0, 10.0, 1010.0};
    velkar_tonight n;
    velkar_tonight_object one[1];
    int count = 0;
    char msg[600];
    const double from = 2461396.5 + 0.5;
    EXPECT_EQ(velkar_almanac_tonight(c.alm, nullptr, from, from + 1, 2.0, nullptr, c.eph, c.image,
                                     &n, one, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_tonight(c.alm, &site, from, from - 1, 2.0, nullptr, c.eph, c.image, &n,
                                     one, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("forwards"), std::string::npos) << msg;
    // Too little room: the count needed, and the first objects.
    EXPECT_EQ(velkar_almanac_tonight(c.alm, &site, from, from + 1, 2.0, nullptr, c.eph, c.image, &n,
                                     one, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_CAPACITY);
    EXPECT_GT(count, 20);
    // Beyond the ephemeris: its error, naming the object.
    EXPECT_EQ(velkar_almanac_tonight(c.alm, &site, 2480000.5, 2480001.5, 2.0, nullptr, c.eph,
                                     c.image, &n, one, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_RANGE)
        << msg;
    EXPECT_NE(std::string(msg).find("Sun"), std::string::npos) << msg;
}

// A bright asteroid joins the list when up in the dark and brighter than
// the limit: Ceres at its opposition of 2025 October 2, magnitude 7.6 (the
// almanacs' figure), in Cetus, seen from Greenwich.
TEST(Tonight, AnAsteroidOfAnElementFile) {
    Context c;
    velkar_minor_list *list = nullptr;
    char msg[600];
    const std::string path = std::string(VELKAR_SOURCE_DIR) + "/tests/data/mpcorb_excerpt.dat";
    ASSERT_EQ(velkar_almanac_minor_read(path.c_str(), &list, msg, sizeof msg), 0) << msg;
    const velkar_minor_body ceres =
        velkar_almanac_minor_bodies(list)[velkar_almanac_minor_find(list, "Ceres")];
    velkar_almanac_minor_free(list);
    const site_info site = {51.48, 0.0, 0.0, 10.0, 1010.0};
    const double from = 2460950.5;  // 2025-10-02 12h UTC
    for (const double mag : {8.0, 7.0}) {
        velkar_tonight n;
        std::vector<velkar_tonight_object> objs(400);
        int count = 0;
        ASSERT_EQ(velkar_almanac_tonight_with(c.alm, &site, from, from + 1.0, mag, &ceres, 1,
                                              nullptr, c.eph, c.image, &n, objs.data(), 400, &count,
                                              msg, sizeof msg),
                  0)
            << msg;
        objs.resize(static_cast<size_t>(count));
        const auto it = std::find_if(objs.begin(), objs.end(), [](const velkar_tonight_object &o) {
            return o.kind == VELKAR_TONIGHT_MINOR;
        });
        if (mag < 7.5) {
            EXPECT_TRUE(it == objs.end());
            continue;
        }
        ASSERT_TRUE(it != objs.end());
        const velkar_tonight_object &o = *it;
        EXPECT_STREQ(o.object.name, "Ceres");
        EXPECT_EQ(o.object.type, VELKAR_OBJECT_ORBIT);
        EXPECT_NEAR(o.magnitude, 7.6, 0.15);
        EXPECT_STREQ(o.constellation, "Cet");
        EXPECT_LT(o.rise, o.transit);
        EXPECT_LT(o.transit, o.set);
        // Its transit altitude is the highest of its sampled altitudes.
        EXPECT_NEAR(o.transit_altitude_degrees, highest(c, site, o.object, o.rise, o.set), 0.02);
    }
    velkar_tonight n;
    velkar_tonight_object one[1];
    int count = 0;
    EXPECT_EQ(velkar_almanac_tonight_with(c.alm, &site, from, from + 1.0, 8.0, nullptr, 1, nullptr,
                                          c.eph, c.image, &n, one, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
}

}  // namespace

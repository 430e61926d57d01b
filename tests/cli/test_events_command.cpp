// velkar events end to end: the published times of a year's phases and
// seasons, the same events in JSON and CSV, and the refused requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using velkar::test::CliRun;

CliRun velkar(const std::string &args) {
    return velkar::test::run_program(
        "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS ", "events " + args,
        "/tmp/velkar_events_" + std::to_string(getpid()));
}

// A position angle as the CSV writes it.
std::string fmt_pa(double pa) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ",%.2f,", pa);
    return buf;
}

// Minutes from midnight of an ISO 8601 UTC time "YYYY-MM-DDTHH:MM:SS".
double minutes_of(const std::string &iso) {
    return std::stoi(iso.substr(11, 2)) * 60.0 + std::stoi(iso.substr(14, 2)) +
           std::stoi(iso.substr(17, 2)) / 60.0;
}

// The US Naval Observatory's published times for 2024 (UT, to the minute):
// each found on its date within the minute's rounding.
TEST(EventsCommand, PublishedPhasesAndSeasonsOf2024) {
    CliRun r = velkar("--from 2024-01-01 --to 2025-01-01 --kind phases,seasons --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["model"], "iau2006");
    EXPECT_TRUE(j["site"].is_null());
    struct Published {
        const char *event, *utc;
    } published[] = {
        {"new_moon", "2024-01-11T11:57"},          {"full_moon", "2024-01-25T17:54"},
        {"new_moon", "2024-04-08T18:21"},          {"first_quarter", "2024-04-15T19:13"},
        {"last_quarter", "2024-05-01T11:27"},      {"march_equinox", "2024-03-20T03:06"},
        {"june_solstice", "2024-06-20T20:51"},     {"september_equinox", "2024-09-22T12:44"},
        {"december_solstice", "2024-12-21T09:21"},
    };
    for (const Published &p : published) {
        bool found = false;
        for (const auto &e : j["events"]) {
            const std::string utc = e["utc"];
            if (e["event"] != p.event || utc.substr(0, 10) != std::string(p.utc, 10)) continue;
            found = true;
            EXPECT_NEAR(minutes_of(utc), minutes_of(std::string(p.utc) + ":00"), 0.5) << utc;
            EXPECT_EQ(e["object"], p.event[0] == 'm' || p.event[0] == 'j' || p.event[0] == 's' ||
                                           p.event[0] == 'd'
                                       ? "Sun"
                                       : "Moon");
        }
        EXPECT_TRUE(found) << p.event << " " << p.utc;
    }
    // 2024 holds 13 new Moons and last quarters, 12 first quarters and full
    // Moons, and the four seasons.
    EXPECT_EQ(j["events"].size(), 13u + 12u + 12u + 13u + 4u);
}

// JSON and CSV carry the same events in time order; with a zone the local
// clock time; the distance on the apsides alone.
TEST(EventsCommand, JsonAndCsvAgree) {
    const std::string args = "--from 2024-03-01 --to 2024-05-01 --tz Europe/Berlin";
    CliRun js = velkar(args + " --format json"), cs = velkar(args + " --format csv");
    ASSERT_EQ(js.status, 0) << js.err;
    ASSERT_EQ(cs.status, 0) << cs.err;
    const nlohmann::json ev = nlohmann::json::parse(js.out)["events"];
    std::istringstream lines(cs.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line,
              "event,object,utc,jd_tt,jd_utc,local,distance_km,model,elongation_degrees,limb,"
              "position_angle_degrees,moon_altitude_degrees,object_altitude_degrees,"
              "illuminated_fraction");
    double last = 0;
    for (const auto &e : ev) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.substr(0, line.find(',')), e["event"]);
        EXPECT_NE(line.find(",iau2006,"), std::string::npos) << line;
        EXPECT_NE(line.find(e["utc"].get<std::string>()), std::string::npos) << line;
        EXPECT_NE(line.find(e["local"].get<std::string>()), std::string::npos) << line;
        EXPECT_GE(e["jd_tt"].get<double>(), last);
        last = e["jd_tt"];
        const bool apsis = e["event"] == "perigee" || e["event"] == "apogee";
        EXPECT_EQ(e.contains("distance_km"), apsis) << e;
        // The change to summer time on 2024-03-31 shows in the offsets.
        const std::string local = e["local"];
        EXPECT_EQ(local.substr(local.size() - 6), e["utc"] < "2024-03-31T01" ? "+01:00" : "+02:00");
    }
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_GE(ev.size(), 12u);
}

// Chosen planets' events by name: each names its planet, the greatest
// elongations carry the angle (Venus east of the Sun by 46.1 degrees on
// 2020-03-24 at 22h UTC, published), Mars is at opposition on 2020-10-13.
TEST(EventsCommand, PlanetEventsByName) {
    CliRun r = velkar(
        "--from 2020-01-01 --to 2021-01-01 --kind opposition,greatest_elongation_east "
        "--format json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json ev = nlohmann::json::parse(r.out)["events"];
    bool venus = false, mars = false;
    for (const auto &e : ev) {
        const std::string event = e["event"], object = e["object"], utc = e["utc"];
        EXPECT_TRUE(event == "opposition" || event == "greatest_elongation_east") << e;
        EXPECT_EQ(e.contains("elongation_degrees"), event == "greatest_elongation_east") << e;
        if (object == "Venus") {
            venus = true;
            EXPECT_EQ(utc.substr(0, 13), "2020-03-24T22");
            EXPECT_NEAR(e["elongation_degrees"].get<double>(), 46.1, 0.05);
        }
        if (object == "Mars") {
            mars = true;
            EXPECT_EQ(utc.substr(0, 13), "2020-10-13T23");
        }
    }
    EXPECT_TRUE(venus && mars) << r.out;
}

// The eclipses of 2024 (the canons: a penumbral and a partial eclipse of the
// Moon, the total eclipse of April 8 and the annular one of October 2),
// geocentric without a site; with one the solar eclipses carry what is seen
// there: from Dallas the total eclipse (totality 18:40:41-18:44:37 UTC,
// the Swiss Ephemeris's local search agrees within 2.5 s), and no eclipse
// in October.
TEST(EventsCommand, EclipsesOf2024WithAndWithoutASite) {
    CliRun r = velkar("--from 2024-01-01 --to 2025-01-01 --kind eclipses --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json ev = nlohmann::json::parse(r.out)["events"];
    ASSERT_EQ(ev.size(), 4u) << r.out;
    const char *expect[4][3] = {{"lunar_eclipse", "penumbral", "2024-03-25"},
                                {"solar_eclipse", "total", "2024-04-08"},
                                {"lunar_eclipse", "partial", "2024-09-18"},
                                {"solar_eclipse", "annular", "2024-10-02"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i]["event"], expect[i][0]);
        EXPECT_EQ(ev[i]["kind"], expect[i][1]);
        EXPECT_EQ(ev[i]["utc"].get<std::string>().substr(0, 10), expect[i][2]);
        EXPECT_FALSE(ev[i].contains("local_circumstances"));
    }
    EXPECT_NEAR(ev[2]["umbral_magnitude"].get<double>(), 0.085, 0.003);
    EXPECT_LT(ev[0]["umbral_magnitude"].get<double>(), 0.0);
    EXPECT_EQ(ev[0]["contacts"].size(), 2u);  // P1 and P4 only
    EXPECT_EQ(ev[2]["contacts"].size(), 4u);  // and U1, U4
    EXPECT_NEAR(ev[1]["latitude_degrees"].get<double>(), 25.3, 0.05);
    EXPECT_NEAR(ev[1]["longitude_degrees"].get<double>(), -104.1, 0.1);

    r = velkar(
        "--from 2024-01-01 --to 2025-01-01 --kind solar_eclipses --site 32.78,-96.80 "
        "--format json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json site = nlohmann::json::parse(r.out)["events"];
    ASSERT_EQ(site.size(), 2u);
    const nlohmann::json &april = site[0]["local_circumstances"];
    EXPECT_TRUE(april["eclipsed"].get<bool>() && april["visible"].get<bool>());
    EXPECT_EQ(april["kind"], "total");
    EXPECT_EQ(april["contacts"].size(), 4u);
    EXPECT_EQ(april["contacts"]["C2"].get<std::string>().substr(11, 7), "18:40:4");
    EXPECT_EQ(april["contacts"]["C3"].get<std::string>().substr(11, 7), "18:44:3");
    EXPECT_DOUBLE_EQ(april["obscuration"].get<double>(), 1.0);
    EXPECT_GT(april["sun_altitude_degrees"]["maximum"].get<double>(), 60.0);
    const nlohmann::json &october = site[1]["local_circumstances"];
    EXPECT_FALSE(october["eclipsed"].get<bool>());
    EXPECT_TRUE(october["maximum"].is_null());

    // Text: one line per eclipse with its facts; CSV: the same columns in
    // every row.
    r = velkar("--from 2024-01-01 --to 2025-01-01 --kind eclipses --site 32.78,-96.80");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("total magnitude 1.05"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("site: not eclipsed"), std::string::npos) << r.out;
    r = velkar("--from 2024-01-01 --to 2025-01-01 --kind all --site 32.78,-96.80 --format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    const auto columns = std::count(line.begin(), line.end(), ',');
    EXPECT_NE(line.find(",P1,U1,U2,U3,U4,P4,"), std::string::npos);
    int eclipses = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), columns) << line;
        eclipses += line.find("_eclipse,") != std::string::npos;
    }
    EXPECT_EQ(eclipses, 4);
}

// The occultation of Venus of 2024-04-07 seen from New York, in daylight:
// the contacts of its centre within seconds of the Swiss Ephemeris' (16:40:08
// and 17:50:40 UT, the means of its first and second, third and fourth
// contacts), on the bright limb of the waning crescent and off the dark
// one; the CSV carries the same position angles.  "all" without a site
// leaves occultations out.
TEST(EventsCommand, OccultationOfVenus) {
    const std::string args =
        "--from 2024-04-07 --to 2024-04-08 --kind occultations --site 40.71,-74.0 --format ";
    CliRun js = velkar(args + "json"), cs = velkar(args + "csv");
    ASSERT_EQ(js.status, 0) << js.err;
    ASSERT_EQ(cs.status, 0) << cs.err;
    const nlohmann::json ev = nlohmann::json::parse(js.out)["events"];
    ASSERT_EQ(ev.size(), 2u) << js.out;
    const char *kinds[] = {"occultation_disappearance", "occultation_reappearance"};
    const double minutes[] = {16 * 60 + 40 + 8 / 60.0, 17 * 60 + 50 + 40 / 60.0};
    const char *limbs[] = {"bright", "dark"};
    for (size_t i = 0; i < 2; ++i) {
        const nlohmann::json &e = ev[i];
        EXPECT_EQ(e["event"], kinds[i]);
        EXPECT_EQ(e["object"], "Venus");
        EXPECT_NEAR(minutes_of(e["utc"]), minutes[i], 5 / 60.0) << e;
        EXPECT_EQ(e["limb"], limbs[i]);
        EXPECT_GT(e["moon_altitude_degrees"].get<double>(), 40.0);
        EXPECT_NEAR(e["object_altitude_degrees"].get<double>(),
                    e["moon_altitude_degrees"].get<double>(), 0.3);
        EXPECT_LT(e["illuminated_fraction"].get<double>(), 0.05);  // two days before new
        EXPECT_FALSE(e.contains("magnitude"));
        const double pa = e["position_angle_degrees"];
        EXPECT_NE(cs.out.find(fmt_pa(pa)), std::string::npos) << cs.out;
    }
    CliRun all = velkar("--from 2024-04-07 --to 2024-04-08 --kind all --format json");
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out.find("occultation"), std::string::npos);
}

const std::string MPCORB = std::string(VELKAR_SOURCE_DIR) + "/tests/data/mpcorb_excerpt.dat";

// A comet's or asteroid's events by its name in an element file: alone
// with the default kinds (minor), merged in time order with the planets'
// when --kind names those; the distance in JSON and CSV.
TEST(EventsCommand, AsteroidEventsFromAnElementFile) {
    const std::string span = " --from 2025-09-01 --to 2025-11-01 ";
    CliRun r = velkar("--elements " + MPCORB + " Ceres" + span + "--format json");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["events"].size(), 2u) << r.out;
    EXPECT_EQ(j["events"][0]["event"], "opposition");
    EXPECT_EQ(j["events"][0]["object"], "Ceres");
    EXPECT_EQ(std::string(j["events"][0]["utc"]).substr(0, 10), "2025-10-02");
    EXPECT_EQ(j["events"][1]["event"], "closest_approach");
    EXPECT_NEAR(j["events"][1]["distance_au"].get<double>(), 1.96, 0.01);

    r = velkar("--elements " + MPCORB + " 1 --kind opposition" + span + "--format json");
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    std::vector<std::string> objects;
    for (const auto &e : j["events"]) objects.push_back(e["object"]);
    // Saturn's opposition on 2025-09-21, Neptune's on the 23rd, Ceres'.
    EXPECT_EQ(objects, (std::vector<std::string>{"Saturn", "Neptune", "Ceres"}));

    r = velkar("--elements " + MPCORB + " Ceres" + span + "--format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(",distance_au\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("closest_approach,Ceres,2025-10-03"), std::string::npos) << r.out;
}

TEST(EventsCommand, RefusedRequests) {
    struct Case {
        const char *args;
        int status;
        const char *says;
    } cases[] = {
        {"--from 2024-01-01", 2, "--to"},
        {"--from 2059-06-01 --to 2061-01-01 --kind eclipses", 1, "outside the ephemeris"},
        {"--from 2024-01-01 --to 2024-02-01 --kind phases,fool_moon", 2, "not a kind of event"},
        {"--from 2024-01-01 --to 2024-02-01 --kind phases,occultations", 2, "need --site"},
        {"--from 2024-02-01 --to 2024-01-01", 2, "before --from"},
        {"--from 1960-01-01 --to 2170-01-01", 2, "200 years"},
        {"--from 2059-06-01 --to 2061-01-01", 1, "outside the ephemeris"},
        {"Ceres --from 2025-01-01 --to 2025-02-01", 2, "--elements FILE"},
        {"--kind perihelion --from 2025-01-01 --to 2025-02-01", 2, "comets and asteroids"},
    };
    const std::string elements = "--from 2025-01-01 --to 2025-02-01 --elements " + MPCORB;
    const struct {
        std::string args;
        const char *says;
    } minor_cases[] = {
        {elements, "needs the NAMEs"},
        {elements + " Cerez", "did you mean 'Ceres'?"},
        {elements + " Ceres --kind phases", "no event of a comet or asteroid"},
    };
    for (const auto &c : minor_cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    for (const Case &c : cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

}  // namespace

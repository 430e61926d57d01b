// velkar minor end to end on the kstars-data element files: the JSON of
// the places agrees with planet --elements and the almanac's one-object
// place, a field search lists what lies inside sorted by separation, and
// bad files, names and fields are refused with what is wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

using velkar::test::CliRun;

// Checks the commands for asteroids and comets mostly against one another, not against stored
// positions: Vesta's place is asked of both minor and planet, and a magnitude limit is compared
// with a count from the unlimited search. Output comes back through velkar(), and the status is
// asserted before JSON is parsed, since the output of a failed run could make the parser throw.
// The successful runs read the installed files named here, so row numbers and counts depend on
// that data; the malformed file is written by its own test.
const std::string ASTEROIDS = "/usr/share/kstars/asteroids.dat";
const std::string COMETS = "/usr/share/kstars/comets.dat";

// Takes the three variables out of the command's environment, so that settings on the machine
// running the tests can't alter the results.
CliRun velkar(const std::string &args) {
    return velkar::test::run_program(
        "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS ", args,
        "/tmp/velkar_minor_" + std::to_string(getpid()));
}

TEST(MinorCommand, PlacesAgreeWithPlanetElementsAndCarryTheLooks) {
    CliRun r = velkar("minor --elements " + ASTEROIDS + " ceres 4 --date 2025-01-01 --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    // The one asteroid without a mean anomaly is named on standard error.
    EXPECT_NE(r.err.find("left out row 4234 (2002 PD153): no mean anomaly"), std::string::npos);
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["objects"].size(), 2u);
    EXPECT_EQ(j["place"], "apparent");
    const auto &vesta = j["objects"][1];
    EXPECT_EQ(vesta["name"], "Vesta");
    EXPECT_EQ(vesta["number"], 4);
    for (const char *k :
         {"ra_hours", "dec_degrees", "distance_au", "light_time_distance_au",
          "heliocentric_distance_au", "magnitude", "phase_angle_degrees", "elongation_degrees"})
        EXPECT_TRUE(vesta[k].is_number()) << k;

    CliRun p = velkar("planet Vesta --elements " + ASTEROIDS + " --date 2025-01-01 --format json");
    ASSERT_EQ(p.status, 0) << p.err;
    // pj has to be a copy: the parsed document is a temporary that dies with this statement, and a
    // reference into it would dangle.
    const auto pj = nlohmann::json::parse(p.out)["objects"][0];
    EXPECT_EQ(pj["ra_hours"], vesta["ra_hours"]);
    EXPECT_EQ(pj["dec_degrees"], vesta["dec_degrees"]);
    EXPECT_EQ(pj["light_time_distance_au"], vesta["light_time_distance_au"]);
    // Unlike the coordinates above, which must be identical, the magnitude is given room for
    // rounding.
    EXPECT_NEAR(pj["magnitude"].get<double>(), vesta["magnitude"].get<double>(), 1e-9);

    // A comet over a range of dates: one row a day.
    CliRun c = velkar("minor --elements " + COMETS +
                      " 1P --from 2025-01-01 --to 2025-01-03 --step 1d --format csv");
    ASSERT_EQ(c.status, 0) << c.err;
    // Both ends of the range count: the header and the rows of January 1, 2 and 3 make four
    // newlines.
    EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), 4);
    EXPECT_EQ(c.out.rfind("name,designation,number,kind,place,utc", 0), 0u);
    EXPECT_NE(c.out.find("Halley,1P,1,comet,apparent,2025-01-02"), std::string::npos);
}

TEST(MinorCommand, FieldSearchSortedWithMotionsAndMagnitudeLimit) {
    const std::string field =
        "minor --elements " + ASTEROIDS + " --field 100,20,3 --date 2025-01-01 --format json";
    CliRun r = velkar(field);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["place"], "astrometric");
    EXPECT_EQ(j["field"]["radius_degrees"], 3.0);
    const auto &objs = j["objects"];
    ASSERT_GE(objs.size(), 5u);
    double last = 0;
    size_t bright = 0;
    for (const auto &o : objs) {
        const double sep = o["separation_degrees"].get<double>();
        EXPECT_LE(sep, 3.0);
        EXPECT_GE(sep, last);
        last = sep;
        EXPECT_TRUE(o["motion_ra_arcsec_per_hour"].is_number());
        EXPECT_TRUE(o["motion_dec_arcsec_per_hour"].is_number());
        if (o["magnitude"].get<double>() <= 17.0) ++bright;
    }
    CliRun m = velkar(field + " --mag 17");
    ASSERT_EQ(m.status, 0) << m.err;
    // bright counts magnitudes up to and including 17.0, so the program's limit is expected to be
    // inclusive as well. The check after this one needs at least one fainter object in the field;
    // without it, a program that ignored --mag would pass unnoticed.
    EXPECT_EQ(nlohmann::json::parse(m.out)["objects"].size(), bright);
    EXPECT_LT(bright, objs.size());
}

TEST(MinorCommand, RiseSetOfAnAsteroid) {
    CliRun r = velkar("rise-set Vesta --elements " + ASTEROIDS +
                      " --date 2025-01-01 --site 52.5,13.4 --format json --no-twilight");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Vesta\""), std::string::npos);
    // The opening quote is part of the phrase, so a "lower_transit" event alone wouldn't satisfy
    // it.
    EXPECT_NE(r.out.find("\"transit\""), std::string::npos);
}

TEST(MinorCommand, RefusedWithWhatIsWrong) {
    const std::string bad = "/tmp/velkar_minor_bad_" + std::to_string(getpid()) + ".json";
    // The value of e is the text 0.x, which isn't a number; the refusal must name the field and
    // the row, counted from 1.
    std::ofstream(bad) << "{\"fields\":[\"full_name\",\"e\"],\"data\":[[\"1 Ceres\",\"0.x\"]]}";
    // Status 1 is for an element file that can't be opened or parsed, 2 for arguments that are
    // refused; a --match that finds nothing belongs to the second group.
    const struct {
        std::string args;
        int status;
        const char *expect;
    } cases[] = {
        {"minor --elements " + bad + " --date 2025-01-01", 1, "row 1, field \"e\""},
        {"minor --elements /no/such/file --date 2025-01-01", 1, "/no/such/file"},
        {"minor --elements " + ASTEROIDS + " Cerez --date 2025-01-01", 2, "did you mean 'Ceres'"},
        {"minor --elements " + ASTEROIDS + " --match zzzzqq --date 2025-01-01", 2, "zzzzqq"},
        {"minor --elements " + ASTEROIDS + " --field 10,95,1 --date 2025-01-01", 2, "declination"},
        {"minor --elements " + ASTEROIDS + " --field 10,x,1 --date 2025-01-01", 2, "'x'"},
        {"minor --elements " + ASTEROIDS + " --field 10,5,1 --from 2025-01-01 --to 2025-01-02", 2,
         "one instant"},
        {"planet Nosuch --elements " + ASTEROIDS, 2, "no body 'Nosuch'"},
    };
    for (const auto &c : cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    std::remove(bad.c_str());
}

}  // namespace

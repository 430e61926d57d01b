// velkar planet --spk and velkar ephem info on small-body SPK files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "ephem_direct.h"

namespace {

using velkar::test::CliRun;
using velkar::test::source_path;

CliRun velkar(const std::string &args) {
    // An empty prefix adds nothing before the command, so the program sees this process's
    // environment. The process id keeps the scratch files of test processes running at once apart.
    return velkar::test::run_program("", args, "/tmp/velkar_sbcli_" + std::to_string(::getpid()));
}

// Row 0 is the header. Cells split at each comma, quoted ones included. An empty cell in the
// middle is kept, but one after a final comma is dropped: "a,,b," gives a, an empty cell and b.
std::vector<std::string> csv_row(const std::string &out, int row) {
    std::istringstream in(out);
    std::string line;
    for (int k = 0; k <= row; ++k) std::getline(in, line);
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    return cells;
}

// A body of an SPK file through velkar_source_place and the same body
// through the program's planet path: the DE405 excerpt's Mars barycentre
// (4, type 2 relative to the barycentre) is DE405's Mars.  They differ by
// the AU only (the SPK's km at 149597870.7 km, DE405's own 149597870.691):
// 6e-11 of the distance, some microarcseconds.
TEST(SmallBodyCli, SpkBodyMatchesThePlanetUnderBothModels) {
    ::unsetenv("VELKAR_EPHEMERIS");
    const std::string spk = source_path("tests/data/de405_excerpt.bsp");
    for (const char *model : {"iau2006", "iau1980"})
        for (const char *place : {"astrometric", "apparent", "topocentric"}) {
            // Both runs share these options, so only the source of Mars's position differs between
            // them.
            const std::string opts = std::string(" --date 2000-01-01T12:00 --format csv --model ") +
                                     model + " --place " + place + " --site 51.4779,-0.0015,46";
            CliRun a = velkar("planet 4 --spk " + spk + opts);
            CliRun b = velkar("planet mars" + opts);
            ASSERT_EQ(a.status, 0) << a.err;
            ASSERT_EQ(b.status, 0) << b.err;
            const auto ha = csv_row(a.out, 0), ra = csv_row(a.out, 1), rb = csv_row(b.out, 1);
            // Fatal, because the loop indexes the data row by the header's columns.
            ASSERT_EQ(ha.size(), ra.size());
            for (size_t k = 0; k < ha.size(); ++k) {
                // 1e-9 degree (3.6 microarcseconds) of angle, 2e-10 AU.
                const bool angle = ha[k] == "ra_hours" || ha[k] == "topo_ra_hours" ||
                                   ha[k] == "dec_degrees" || ha[k] == "altitude_degrees";
                // An hour of right ascension is 15 degrees, so a difference of 1e-10 h counts as
                // 1.5e-9 degree and one limit serves both coordinates.
                const double scale = ha[k].find("ra_hours") != std::string::npos ? 15.0 : 1.0;
                if (angle) {
                    EXPECT_NEAR(std::stod(ra[k]) * scale, std::stod(rb[k]) * scale, 2e-9)
                        << ha[k] << " " << place;
                } else if (ha[k] == "distance_au") {
                    // At 2 AU the differing AU accounts for 1.2e-10 AU, inside this limit.
                    EXPECT_NEAR(std::stod(ra[k]), std::stod(rb[k]), 2e-10) << place;
                }
            }
        }
}

TEST(SmallBodyCli, NamesBodiesAndRefusesWhatItCannotPlace) {
    const std::string spk = source_path("tests/data/small_body.bsp");
    CliRun j = velkar("planet ceres --spk " + spk + " --date 2020-03-01 --format json");
    ASSERT_EQ(j.status, 0) << j.err;
    // The name reported is the file's full one, not the word typed.
    EXPECT_NE(j.out.find("\"name\": \"2000001 Ceres (two-body)\""), std::string::npos) << j.out;
    struct Case {
        std::string args;
        int status;
        const char *says;
    };
    // Status 2 is for a name that fits no body or several ("two-body" is part of more than one
    // name), 1 for a date or file that cannot serve. Three cases give no date, so their refusals
    // must not depend on the day the test runs.
    for (const Case &c :
         {Case{"planet pallas --spk " + spk, 2, "no body 'pallas'"},
          Case{"planet two-body --spk " + spk, 2, "several bodies"},
          Case{"planet ceres --spk " + spk + " --date 2023-01-01", 1, "it covers TDB JD 2458849.5"},
          Case{"planet ceres --spk " + source_path("README.md"), 1, "not an SPK"}}) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST(SmallBodyCli, EphemInfoListsSegments) {
    CliRun r = velkar("ephem info " + source_path("tests/data/small_body.bsp"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Matched with exact spacing, so a change of column width fails here. A row reads target,
    // centre (10 is the Sun), frame, segment type, coverage and name.
    for (const char *s : {"SPK (DAF), small bodies", "bodies:           3 in 3 segments",
                          "2000001  10      J2000  13    2020-01-01 00:00 to 2020-12-18 00:00  "
                          "2000001 Ceres (two-body)",
                          "1000012  10      J2000  21"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

}  // namespace

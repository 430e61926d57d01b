// Time data that stays current: the freshest leap-second table found is
// the one used, and UT1 - UTC runs on without a step across the end of
// the Earth orientation data and the table's expiry, with data or without.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velkar.h"
#include "velkar_almanac.h"

namespace {

const std::string SOURCE = VELKAR_SOURCE_DIR;

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The repository's leap-seconds.list with its expiry line replaced by
// `expiry` (NTP seconds) and its hash line dropped (it would no longer
// match), written to path.
void leap_file_expiring(const std::string &path, const char *expiry) {
    std::istringstream in(read_text(SOURCE + "/data/leap-seconds.list"));
    std::ofstream out(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#h", 0) == 0) continue;
        out << (line.rfind("#@", 0) == 0 ? std::string("#@\t") + expiry : line) << "\n";
    }
}

// A scratch folder standing for the user's data folder, and the
// environment of the lookup set for one test and restored after it.
struct LookupEnv {
    std::string dir;
    LookupEnv() {
        char tmpl[] = "/tmp/velkar-timedata-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::mkdir((dir + "/velkar").c_str(), 0755);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ::unsetenv("VELKAR_LEAP_SECONDS");
        ::unsetenv("VELKAR_EOP");
    }
    ~LookupEnv() {
        ::unsetenv("VELKAR_LEAP_SECONDS");
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        ::setenv("XDG_DATA_HOME", "/nonexistent-velkar-user-data", 1);
    }
};

velkar_almanac_sources sources_of_default() {
    velkar_almanac *a = nullptr;
    char msg[512];
    velkar_almanac_sources s{};
    EXPECT_EQ(velkar_almanac_open(nullptr, "", &a, msg, sizeof msg), 0) << msg;
    if (a) velkar_almanac_get_sources(a, &s);
    velkar_almanac_close(a);
    return s;
}

constexpr const char *EXPIRY_2026_06_28 = "3991593600";  // tzdata 2025b's table
constexpr const char *EXPIRY_2030_06_28 = "4117824000";

TEST(TimeDataLookup, TheLeapTableWithTheLatestExpiryIsTaken) {
    LookupEnv env;
    // The environment names an older table: the bundled one (2027-06-28)
    // is taken over it.
    const std::string old_table = env.dir + "/old.list";
    leap_file_expiring(old_table, EXPIRY_2026_06_28);
    ::setenv("VELKAR_LEAP_SECONDS", old_table.c_str(), 1);
    velkar_almanac_sources s = sources_of_default();
    EXPECT_NEAR(s.leap_expiry_jd, 2461584.5, 1e-9);  // 2027-06-28
    EXPECT_NE(std::string(s.leap_path), old_table);
    // A newer one in the user's data folder wins over every other.
    const std::string user_table = env.dir + "/velkar/leap-seconds.list";
    leap_file_expiring(user_table, EXPIRY_2030_06_28);
    s = sources_of_default();
    EXPECT_EQ(std::string(s.leap_path), user_table);
    EXPECT_STREQ(velkar_almanac_default_leap_path(), user_table.c_str());
    // The option is the user's choice for the run, whatever its expiry.
    velkar_almanac *a = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_almanac_open(old_table.c_str(), "", &a, msg, sizeof msg), 0) << msg;
    velkar_almanac_get_sources(a, &s);
    velkar_almanac_close(a);
    EXPECT_EQ(std::string(s.leap_path), old_table);
    // The list of tables marks the one in use, and says why one is not usable.
    std::ofstream(env.dir + "/velkar/finals2000A.all") << "not an IERS file\n";
    velkar_data_table tables[16];
    int n = 0;
    ASSERT_EQ(velkar_almanac_data_tables(tables, 16, &n, msg, sizeof msg), 0) << msg;
    int leaps_in_use = 0, eops_in_use = 0;
    bool bad_eop_named = false;
    for (int i = 0; i < n; ++i) {
        const velkar_data_table &t = tables[i];
        if (t.kind == VELKAR_DATA_LEAP_SECONDS) leaps_in_use += t.in_use;
        if (t.kind == VELKAR_DATA_EOP) eops_in_use += t.in_use;
        if (t.in_use && t.kind == VELKAR_DATA_LEAP_SECONDS) {
            EXPECT_EQ(t.place, VELKAR_DATA_FROM_USER);
        }
        if (t.kind == VELKAR_DATA_EOP && t.place == VELKAR_DATA_FROM_USER)
            bad_eop_named =
                !t.in_use && std::string(t.problem).find("finals2000A.all") != std::string::npos;
        if (t.place == VELKAR_DATA_FROM_BUILTIN) {
            EXPECT_NEAR(t.expiry_jd, 2461584.5, 1e-9);
        }
    }
    EXPECT_EQ(leaps_in_use, 1);
    EXPECT_EQ(eops_in_use, 1);  // the bundled C04 series, the broken file passed over
    EXPECT_TRUE(bad_eop_named);
    EXPECT_EQ(velkar_almanac_data_tables(tables, 1, &n, msg, sizeof msg),
              VELKAR_ALMANAC_E_CAPACITY);
}

TEST(TimeDataLookup, TheFileReachingFurthestKeepsTheEarlierDaysOfTheBundledSeries) {
    // A downloaded file from 2022-11-01 to 2031 (here in the C04 form, with
    // made-up values: UT1-UTC -0.02 s, pole 0.1", dX, dY 0) is used past
    // 2022-11-01; before it the bundled C04 series still serves.
    LookupEnv env;
    {
        std::ofstream f(env.dir + "/velkar/finals2000A.all");
        for (int mjd = 59884; mjd < 63000; ++mjd) {
            short y, m, d;
            double h;
            cal_date(mjd + 2400000.5, &y, &m, &d, &h);
            f << y << " " << m << " " << d << " " << mjd
              << "   0.100000   0.100000  -0.0200000   0.0000000   0.000000   0.000000   "
                 "0.000032   0.000022  0.0000093  0.0000071    0.000066    0.000051\n";
        }
    }
    velkar_almanac *a = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_almanac_open("", nullptr, &a, msg, sizeof msg), 0) << msg;
    double dut1, x, y;
    int source;
    velkar_almanac_eop(a, 62000.0, &dut1, &x, &y, &source);  // 2028: from the download
    EXPECT_EQ(source, VELKAR_EOP_FROM_DATA);
    EXPECT_NEAR(dut1, -0.02, 1e-9);
    velkar_almanac_eop(a, 57754.0, &dut1, &x, &y, &source);  // 2017-01-01: the C04 value
    EXPECT_EQ(source, VELKAR_EOP_FROM_DATA);
    EXPECT_NEAR(dut1, 0.5912977, 1e-7);
    velkar_almanac_sources s;
    velkar_almanac_get_sources(a, &s);
    EXPECT_EQ(std::string(s.eop_path), env.dir + "/velkar/finals2000A.all");
    EXPECT_EQ(s.eop_first_mjd, 37665.0);  // 1962-01-01
    velkar_almanac_close(a);
}

TEST(TimeDataLookup, AVariableNamingAnUnusableFileIsAnError) {
    LookupEnv env;
    velkar_almanac *a = nullptr;
    char msg[512];
    for (const char *var : {"VELKAR_LEAP_SECONDS", "VELKAR_EOP"}) {
        ::setenv(var, "/nonexistent/table.txt", 1);
        EXPECT_EQ(velkar_almanac_open(nullptr, nullptr, &a, msg, sizeof msg), VELKAR_ALMANAC_E_IO)
            << var;
        EXPECT_EQ(a, nullptr);
        EXPECT_NE(std::string(msg).find(var), std::string::npos) << msg;
        EXPECT_NE(std::string(msg).find("/nonexistent/table.txt"), std::string::npos) << msg;
        ::unsetenv(var);
    }
}

// UT1 - TAI of a (UT1 - UTC less TAI - UTC) at 0h UTC of the MJD day.
double ut1_minus_tai(const velkar_almanac *a, double mjd) {
    double dut1, x, y, dat;
    int source;
    char msg[256];
    velkar_almanac_eop(a, mjd, &dut1, &x, &y, &source);
    velkar_almanac_tai_minus_utc(a, mjd + 2400000.5, &dat, msg, sizeof msg);
    return dut1 - dat;
}

TEST(TimeDataContinuity, Ut1NeverStepsAcrossTheDataEndTheExpiryOrALeapSecond) {
    // UT1 - UTC changes from one day to the next by the Earth's drift
    // (at most 2.5 ms a day in these years) or by a whole leap second: so
    // UT1 - TAI changes by less than 3 ms a day, and its change from one
    // day to the next changes by less than a millisecond (no jump).  Spans:
    // the end of the bundled C04 series (2022-11-29) and of the real
    // finals2000A fixture (2016-07-30, then the leap second of 2016-12-31
    // and years of prediction bent back within 0.9 s), the table's expiry
    // (2027-06-28), and the same without data.
    struct Case {
        const char *name, *eop;
        double from, to;
    } cases[] = {
        {"C04", nullptr, 57000, 62500},
        {"finals2000A", "tests/data/finals2000A_2016-04-30.txt", 57599, 62500},
        {"no data", "", 57000, 62500},
    };
    for (const Case &c : cases) {
        const std::string eop = c.eop && *c.eop ? SOURCE + "/" + c.eop : std::string();
        velkar_almanac *a = nullptr;
        char msg[512];
        ASSERT_EQ(velkar_almanac_open("", c.eop ? eop.c_str() : nullptr, &a, msg, sizeof msg), 0)
            << msg;
        double worst = 0, worst_jump = 0, worst_mjd = 0;
        double prev = ut1_minus_tai(a, c.from + 1) - ut1_minus_tai(a, c.from);
        for (double mjd = c.from + 1; mjd < c.to; mjd += 1.0) {
            const double step = ut1_minus_tai(a, mjd + 1) - ut1_minus_tai(a, mjd);
            worst = std::max(worst, std::fabs(step));
            if (std::fabs(step - prev) > worst_jump) {
                worst_jump = std::fabs(step - prev);
                worst_mjd = mjd;
            }
            prev = step;
        }
        EXPECT_LT(worst, 3e-3) << c.name;
        EXPECT_LT(worst_jump, 1e-3) << c.name << " at MJD " << worst_mjd;
        // UT1 - UTC stays within the 0.9 s UTC keeps up to the table's
        // expiry: without data, and for the finals2000A fixture, whose
        // prediction from a fast year would wander seconds away in ten.
        for (double mjd = std::max(c.from, 41317.0); mjd < 61584; mjd += 7) {
            double dut1, x, y;
            int source;
            velkar_almanac_eop(a, mjd, &dut1, &x, &y, &source);
            EXPECT_LE(std::fabs(dut1), 0.9) << c.name << " " << mjd;
        }
        velkar_almanac_close(a);
    }
}

TEST(TimeDataContinuity, FarFromTheDataThePredictionGivesWayToTheDeltaTModel) {
    velkar_almanac *a = nullptr;
    char msg[512];
    ASSERT_EQ(velkar_almanac_open("", nullptr, &a, msg, sizeof msg), 0) << msg;
    // Smooth through the blend (the model's own pace is a few ms a day in
    // these decades), and the model's Delta T once it is done.
    double worst = 0;
    for (double mjd = 62500; mjd < 80000; mjd += 1.0)
        worst = std::max(worst, std::fabs(ut1_minus_tai(a, mjd + 1) - ut1_minus_tai(a, mjd)));
    EXPECT_LT(worst, 0.01);
    velkar_instant t;
    ASSERT_EQ(velkar_almanac_instant(a, VELKAR_SCALE_UTC, 2488069.5, nullptr, &t, msg, sizeof msg),
              0);  // 2100-01-01
    EXPECT_NEAR(t.delta_t, velkar_almanac_delta_t_model(2100.0), 0.01);
    velkar_almanac_close(a);
}

}  // namespace

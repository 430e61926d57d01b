// The velkar program end to end: places against the library called
// directly, published time-scale values, a fixed text table, the bad-input
// messages and exit statuses, and batch order on a large catalog.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

// Runs the built velkar program through a shell and checks what a user would see: exit status,
// standard output and standard error. The tests call velkar(), or json_of() when they want parsed
// JSON, and compare the result with a reference: direct library calls made through Direct, fixed
// numbers, a stored table or message fragments. The program's own jd_tt and jd_tdb are fed to the
// library calls, so both sides work at the same instant. Direct has to load its image for a date
// with at() before a library place is computed.
struct CliRun {
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_all(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id keeps test processes running at the same time off each other's files. Within one
// process the same tag gives the same path.
std::string tmp(const std::string &tag) { return "/tmp/velkar_prog_" + std::to_string(getpid()) + "_" + tag; }

// args is pasted into the shell command without quotes, so a case may pass several arguments or
// even a redirection such as "- < /dev/null".
CliRun velkar(const std::string &args) {
    const std::string base = tmp("run");
    // The three variables are removed from the environment so that a developer's own ephemeris,
    // Earth orientation or leap-second settings cannot change the results.
    const std::string cmd = std::string("env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS '") +
                            VELKAR_CLI_PATH + "' " + args + " >" + base + ".out 2>" + base + ".err";
    const int w = std::system(cmd.c_str());
    // Both files are read before they are removed, since every run reuses the same names. A run
    // that did not exit normally gives -1, which matches none of the statuses the tests expect (0,
    // 1 or 2).
    CliRun r{WIFEXITED(w) ? WEXITSTATUS(w) : -1, read_all(base + ".out"), read_all(base + ".err")};
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// A failed run is reported with its standard error text; output that is not JSON then makes parse
// throw, which fails the test as well.
nlohmann::json json_of(const std::string &args) {
    CliRun r = velkar(args + " --format json");
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return nlohmann::json::parse(r.out);
}

// Owns an open ephemeris and the image the library reads from. The image is on the heap, held by a
// unique_ptr, so it goes away with the object.
struct Direct {
    velkar_ephem *eph = nullptr;
    std::unique_ptr<JPLEphemType> image{new JPLEphemType};
    Direct() {
        char msg[512];
        // EXPECT is used because the ASSERT macros return from the enclosing function and cannot
        // be used in a constructor.
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
    }
    ~Direct() {
        // The destructor body runs before image is destroyed, so the library's pointer is cleared
        // while the image still exists.
        setJPLPtr(nullptr);
        velkar_ephem_close(eph);
    }
    // Takes TDB, not TT. It must be called again whenever the date changes, because the library
    // calls that follow read the image loaded here.
    void at(double tdb) {
        char msg[512];
        ASSERT_EQ(velkar_ephem_use_date(eph, tdb, image.get(), msg, sizeof msg), 0) << msg;
    }
};

TEST(VelkarProgram, JsonPlacesAgreeWithTheLibrary) {
    Direct d;
    body earth;
    set_body(0, 3, "Earth", &earth);
    struct Case {
        const char *args;
        // Nonzero is the body number given to set_body; zero sends the case down the star branch.
        short number;  // 0: Sirius
    } cases[] = {{"planet mars --date tt:2451545.0", 4},
                 {"planet MOON --date 2026-12-20T21:00:00Z", 11},
                 {"planet Sun --date 1975-03-01T06:30:00+02:00", 10},
                 {"star Sirius --date 2040-01-01", 0}};
    for (const Case &c : cases) {
        nlohmann::json j = json_of(c.args);
        // Taking both dates from the output leaves the calendar conversion out of this comparison;
        // the time scales have their own test below.
        double tt = j["date"]["jd_tt"], tdb = j["date"]["jd_tdb"];
        d.at(tdb);
        const nlohmann::json &o = j["objects"][0];
        EXPECT_EQ(o["place"], "apparent");
        double ra, dec, dis = 0;
        if (c.number) {
            body b;
            set_body(0, c.number, "x", &b);
            ASSERT_EQ(app_planet(tt, &b, &earth, &ra, &dec, &dis), 0);
        } else {
            velkar_object obj;
            velkar_almanac_object_by_name("Sirius", &obj, nullptr, 0);
            ASSERT_EQ(app_star(tt, &earth, &obj.star, &ra, &dec), 0);
        }
        // EXPECT_DOUBLE_EQ allows 4 units in the last place, so the JSON has to carry practically
        // the full precision of a double.
        EXPECT_DOUBLE_EQ(o["ra_hours"].get<double>(), ra) << c.args;
        EXPECT_DOUBLE_EQ(o["dec_degrees"].get<double>(), dec) << c.args;
        if (c.number) EXPECT_DOUBLE_EQ(o["distance_au"].get<double>(), dis) << c.args;
        else EXPECT_TRUE(o["distance_au"].is_null()) << c.args;  // a star has no distance to give
    }
    // With a site and given Earth orientation: the topocentric place and
    // the horizon coordinates of equ2hor.
    nlohmann::json j = json_of("planet jupiter --date 2021-08-20T22:00:00Z --site 40,-105,1600 --dut1 -0.1 "
                               "--pole 0.2,0.3 --place topocentric --refraction none");
    double tt = j["date"]["jd_tt"], tdb = j["date"]["jd_tdb"];
    EXPECT_DOUBLE_EQ(j["date"]["ut1_minus_utc_seconds"].get<double>(), -0.1);
    d.at(tdb);
    // Latitude, longitude and height repeat the --site argument. The refraction argument of
    // equ2hor below is 0 to match --refraction none.
    site_info s = {40, -105, 1600, 10, 1010};
    body jup;
    set_body(0, 5, "Jupiter", &jup);
    // Delta T comes from the output so that the given UT1 - UTC of -0.1 s enters both computations
    // in the same way.
    double dt = j["date"]["delta_t_seconds"], ra, dec, dis, zd, az, rar, decr;
    ASSERT_EQ(topo_planet(tt, &jup, &earth, dt, &s, &ra, &dec, &dis), 0);
    equ2hor(tt, dt, 0.2, 0.3, &s, ra, dec, 0, &zd, &az, &rar, &decr);
    const nlohmann::json &o = j["objects"][0];
    EXPECT_DOUBLE_EQ(o["ra_hours"].get<double>(), ra);
    EXPECT_DOUBLE_EQ(o["azimuth_degrees"].get<double>(), az);
    EXPECT_DOUBLE_EQ(o["zenith_distance_degrees"].get<double>(), zd);
    // Altitude and zenith distance must add up to 90 degrees, and a body at exactly 90 degrees of
    // zenith distance does not count as above the horizon.
    EXPECT_DOUBLE_EQ(o["altitude_degrees"].get<double>(), 90.0 - zd);
    EXPECT_EQ(o["above_horizon"].get<bool>(), zd < 90.0);
    EXPECT_TRUE(j["site"].is_object());
    // A range: one object per instant, each with its TT date.
    nlohmann::json r = json_of("planet venus --from 2024-01-01 --to 2024-01-02 --step 6h");
    // Both ends of the range are included: 0, 6, 12, 18 and 24 h make five instants. ASSERT stops
    // the test here because index 4 is read next.
    ASSERT_EQ(r["objects"].size(), 5u);
    EXPECT_NEAR(r["objects"][4]["jd_tt"].get<double>() - r["objects"][0]["jd_tt"].get<double>(), 1.0, 1e-9);
}

TEST(VelkarProgram, TimeReproducesPublishedValues) {
    // TT - UTC = 32.184 s + TAI - UTC: 36 s before the 2016-12-31 leap
    // second, 37 s after; IERS C04 UT1 - UTC on 2017-01-01: 0.5912977 s.
    nlohmann::json a = json_of("time --date 2016-12-31T12:00:00Z");
    // This is the first instant after the leap second, so the new offset must already apply.
    nlohmann::json b = json_of("time --date 2017-01-01T00:00:00Z");
    EXPECT_DOUBLE_EQ(a["tt_minus_utc_seconds"].get<double>(), 68.184);
    EXPECT_DOUBLE_EQ(b["tt_minus_utc_seconds"].get<double>(), 69.184);
    EXPECT_NEAR(b["ut1_minus_utc_seconds"].get<double>(), 0.5912977, 1e-7);
    EXPECT_NEAR(b["pole_x_arcsec"].get<double>(), 0.080406, 1e-6);
    // Delta T is TT - UT1, that is 69.184 - 0.5912977 = 68.5927023 s.
    EXPECT_NEAR(b["delta_t_seconds"].get<double>(), 69.184 - 0.5912977, 1e-6);
    EXPECT_NE(b["sources"]["ut1_minus_utc"].get<std::string>().find("C04"), std::string::npos);
    for (const char *k : {"jd_utc", "jd_tai", "jd_tt", "jd_tdb", "jd_ut1", "tdb_minus_tt_seconds", "gmst_hours",
                          "gast_hours", "equation_of_equinoxes_seconds", "nutation_longitude_arcsec",
                          "nutation_obliquity_arcsec", "true_obliquity_degrees", "pole_y_arcsec"})
        EXPECT_TRUE(b[k].is_number()) << k;
    // Outside the data: the model is named.
    nlohmann::json c = json_of("time --date 2030-01-01");
    EXPECT_NE(c["sources"]["ut1_minus_utc"].get<std::string>().find("Espenak"), std::string::npos);
    // Beyond the pole data the program reports exactly zero, not an extrapolated value.
    EXPECT_EQ(c["pole_x_arcsec"].get<double>(), 0.0);
    // The leap second itself prints as :60.
    nlohmann::json l = json_of("time --date 2016-12-31T23:59:60.250Z");
    EXPECT_EQ(l["utc"], "2016-12-31T23:59:60.250Z");
    // During the leap second the old offset of 36 s still holds: 32.184 + 36 = 68.184.
    EXPECT_DOUBLE_EQ(l["tt_minus_utc_seconds"].get<double>(), 68.184);
#ifdef VELKAR_HAVE_ERFA
    // GMST against ERFA's IAU 1982 model at the same UT1.
    double ut1 = b["jd_ut1"];
    // eraGmst82 returns radians, and 12 / pi turns them into hours. The tolerance of 1e-8 h is 36
    // microseconds of time.
    EXPECT_NEAR(b["gmst_hours"].get<double>(), eraGmst82(ut1, 0.0) * 12.0 / M_PI, 1e-8);
#endif
}

TEST(VelkarProgram, FixedDateTextTableIsStable) {
    CliRun r = velkar("sky --date 2020-06-01T00:00:00Z --site greenwich --all");
    EXPECT_EQ(r.status, 0) << r.err;
    // The comparison is byte for byte, so a change of spacing, digits or row order fails it. A
    // deliberate change of the table needs the stored file renewed too.
    EXPECT_EQ(r.out, read_all(std::string(VELKAR_SOURCE_DIR) + "/tests/data/sky_greenwich_2020-06-01.txt"));
    // Without --all, only the objects above the horizon.
    CliRun up = velkar("sky --date 2020-06-01T00:00:00Z --site greenwich");
    // At this instant Sirius is below the Greenwich horizon and Vega above it, so one name must
    // vanish and the other stay.
    EXPECT_EQ(up.out.find("Sirius"), std::string::npos);
    EXPECT_NE(up.out.find("Vega"), std::string::npos);
}

TEST(VelkarProgram, HelpVersionAndNoArguments) {
    CliRun none = velkar("");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("rise-set"), std::string::npos);
    // Running without arguments is a request for help, not an error: same text, status 0.
    EXPECT_EQ(velkar("--help").out, none.out);
    CliRun v = velkar("--version");
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(v.out.rfind("velkar ", 0), 0u);
    CliRun h = velkar("sky --help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("sefstars"), std::string::npos);
    EXPECT_NE(velkar("time --help").out.find("Espenak"), std::string::npos);
    EXPECT_NE(velkar("star --help").out.find("no frame bias"), std::string::npos);
    EXPECT_NE(velkar("rise-set --help").out.find("34 arcmin"), std::string::npos);
}

TEST(VelkarProgram, BadInputGivesOneLineAndItsStatus) {
    // This path is never created, so each option that reads a file meets one that does not exist.
    const std::string missing = tmp("missing.csv");
    // Status 2 goes with arguments that are wrong in themselves, status 1 with files or data that
    // cannot serve the request. The 10-minute case spans 10958 days of 144 steps, about 1.58
    // million instants, which passes the million limit.
    struct Case {
        std::string args;
        int status;
        // A plain pointer, which may point into missing because that string outlives the table.
        const char *expect;
    } cases[] = {
        {"planet Vulcan", 2, "unknown body 'Vulcan'; accepted: Sun"},
        {"star Nonesuch", 2, "unknown star 'Nonesuch'"},
        {"rise-set Nonesuch --site greenwich", 2, "unknown object"},
        {"sky --date 2026-13-45", 2, "bad date '2026-13-45'"},
        {"sky --date 2017-06-30T23:59:60Z", 2, "leap second"},
        {"sky --date tt:abc", 2, "bad date"},
        {"sky --site 95,10", 2, "latitude 95.000000 is beyond +-90"},
        {"sky --site Atlantis", 2, "unknown site 'Atlantis'"},
        {"planet mars --from 2024-01-01 --to 2024-01-02 --step 0h", 2, "--step must be greater than zero"},
        {"planet mars --from 2024-01-01 --to 2024-01-02 --step 1x", 2, "bad --step"},
        {"planet mars --from 2000-01-01 --to 2030-01-01 --step 10m", 2, "more than a million; add --yes"},
        {"planet mars --from 2024-01-01 --to 2024-01-02", 2, "--from, --to and --step together"},
        {"star --ra abc --dec 10", 2, "--ra"},
        {"star --ra 10 --dec 100", 2, "declination must be"},
        {"planet mars --place topocentric", 2, "needs a site"},
        {"planet mars --date 2100-01-01", 1, "outside the ephemeris: it covers 1959-12-10 to 2060-01-30"},
        {"planet mars --ephemeris " + missing, 1, missing.c_str()},
        {"batch " + missing, 1, missing.c_str()},
        {"time --eop " + missing, 1, missing.c_str()},
        {"time --leap-seconds " + missing, 1, missing.c_str()},
        {"sky --format xml", 2, "--format"},
        {"sky --pole 1", 2, "bad --pole"},
        {"frobnicate", 2, "frobnicate"},
        {"rise-set Sun", 2, "needs a site"},
    };
    for (const Case &c : cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // Standard output stays empty on failure, so a script reading it never receives half a
        // result.
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
        // Exactly one newline means one message line, with no usage text or second message after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("velkar: ", 0), 0u) << r.err;
    }
}

TEST(VelkarProgram, RiseSetEventsAndJson) {
    nlohmann::json j = json_of("rise-set Sun --site greenwich --date 2021-06-21");
    std::vector<std::string> kinds;
    for (const auto &e : j["events"]) kinds.push_back(e["event"]);
    // On this date the Sun sinks to about 90 - 51.5 - 23.4 = 15 degrees below the Greenwich
    // horizon. That passes the nautical limit of 12 degrees but not the astronomical one of 18,
    // hence no astronomical events in the list.
    std::vector<std::string> want = {"nautical_dawn", "civil_dawn", "rise", "transit", "set", "civil_dusk",
                                     "nautical_dusk"};
    EXPECT_EQ(kinds, want);
    // Sunrise at Greenwich on 2021-06-21: 03:43 UTC to the minute (published
    // almanacs); the Swiss Ephemeris comparison in test_almanac goes to seconds.
    double rise = j["events"][2]["jd_utc"];
    // JD 2459386.5 is 0h UTC on that day, so the difference times 1440 is in minutes; 03:43 is
    // minute 223. Index 2 relies on the event order checked just above.
    EXPECT_NEAR((rise - 2459386.5) * 1440.0, 3 * 60 + 43, 0.5);
    nlohmann::json p = json_of("rise-set Sun --site 78,15 --date 2021-06-21");
    // At latitude 78 north the Sun does not set in June, so one event describes the whole day.
    EXPECT_EQ(p["events"][0]["event"], "always_up");
}

TEST(VelkarProgram, BatchKeepsEveryRowInOrder) {
    const std::string in = tmp("stars.csv");
    const int n = 100000;
    {
        // The inner block closes the stream, and so flushes the file, before the program opens it.
        std::ofstream f(in);
        f << "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity,ref_epoch\n";
        unsigned long long x = 12345;
        auto rnd = [&x] {
            // A fixed seed and arithmetic modulo 2^64 give the same catalog on every run. The
            // shift keeps 53 bits, and dividing by 2^53 gives a number from 0 up to but not
            // including 1.
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(x >> 11) / 9007199254740992.0;
        };
        for (int i = 0; i < n; ++i) {
            // Taking the arcsine of a uniform value spreads the stars evenly over the sphere; a
            // draw of 0.75 gives asin(0.5), or 30 degrees.
            double ra = 360 * rnd(), dec = std::asin(2 * rnd() - 1) * 57.29577951308232;
            f << (1000000 + i) << "," << ra << "," << dec << "," << 20 * rnd() - 10 << "," << 20 * rnd() - 10 << ","
              << 5 * rnd() << ",," << "2016.0\n";
        }
    }
    CliRun r = velkar("batch " + in + " --date 2025-01-01");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream s(r.out);
    std::string line;
    std::getline(s, line);
    EXPECT_EQ(line, "source_id,ra_hours,dec_degrees");
    int k = 0;
    while (std::getline(s, line)) {
        // The identifiers count up from 1000000, so a lost, doubled or swapped row shows at the
        // first line where it happens.
        ASSERT_EQ(line.substr(0, line.find(',')), std::to_string(1000000 + k)) << k;
        ++k;
    }
    EXPECT_EQ(k, n);
    std::remove(in.c_str());

    // Malformed rows: stop (with line and column), skip (counted), mark.
    {
        std::ofstream f(in);
        // Row B has a field that is not a number, row C one field too few; A and D are good.
        f << "name,ra,dec\nA,10,20\nB,abc,20\nC,30\nD,40,50\n";
    }
    CliRun stop = velkar("batch " + in);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out, "");
    EXPECT_NE(stop.err.find("line 3, column 'ra': 'abc' is not a number"), std::string::npos) << stop.err;
    CliRun skip = velkar("batch --on-error skip " + in);
    EXPECT_EQ(skip.status, 0) << skip.err;
    // Three lines are left: the header, A and D.
    EXPECT_EQ(std::count(skip.out.begin(), skip.out.end(), '\n'), 3);
    EXPECT_NE(skip.err.find("2 malformed row(s) left out"), std::string::npos) << skip.err;
    CliRun mark = velkar("batch --on-error mark " + in + " --site greenwich");
    EXPECT_EQ(mark.status, 0) << mark.err;
    EXPECT_EQ(std::count(mark.out.begin(), mark.out.end(), '\n'), 5);
    // With a site, nine commas follow the identifier: the eight value columns are empty and the
    // message sits in the tenth. It is quoted because it contains a comma.
    EXPECT_NE(mark.out.find("\nB,,,,,,,,,\"line 3"), std::string::npos) << mark.out;
    EXPECT_NE(mark.out.find(",above_horizon,error\n"), std::string::npos);
    std::remove(in.c_str());
    // Standard input.
    CliRun piped = velkar("batch - < /dev/null");
    // Empty input has no header row to read, which is a data error with status 1.
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("standard input"), std::string::npos) << piped.err;
}

}  // namespace

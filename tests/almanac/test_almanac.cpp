// The almanac host library: leap seconds, Earth orientation, instants,
// date and site text, catalog units and risings and settings, checked
// against ERFA, the IERS data and the Swiss Ephemeris.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif
#ifdef VELKAR_HAVE_SWE
#include <swephexp.h>
#endif

namespace {

struct Almanac {
    velkar_almanac *a = nullptr;
    explicit Almanac(const char *leap = nullptr, const char *eop = nullptr) {
        char msg[512];
        EXPECT_EQ(velkar_almanac_open(leap, eop, &a, msg, sizeof msg), 0) << msg;
    }
    ~Almanac() { velkar_almanac_close(a); }
};

double jd_of(const velkar_almanac *a, const char *text) {
    int scale;
    double jd;
    char msg[512];
    EXPECT_EQ(velkar_almanac_parse_date(a, text, &scale, &jd, msg, sizeof msg), 0)
        << text << ": " << msg;
    return jd;
}

std::string utc(const velkar_almanac *a, double jd, int dec = 3) {
    char buf[64];
    EXPECT_EQ(velkar_almanac_format_utc(a, jd, dec, buf, sizeof buf), 0);
    return buf;
}

TEST(AlmanacLeapSeconds, BuiltInTableMatchesTheSystemFileAndErfa) {
    Almanac builtin("", "");
    velkar_almanac_sources src;
    velkar_almanac_get_sources(builtin.a, &src);
    EXPECT_EQ(src.leap_origin, VELKAR_SOURCE_BUILTIN);
    EXPECT_EQ(src.leap_count, 28);
    const char *sys = "/usr/share/zoneinfo/leap-seconds.list";
    bool have_sys = access(sys, R_OK) == 0;
    Almanac file(have_sys ? sys : "", "");
    for (double jd = 2437300.5; jd < 2461400.5; jd += 7.25) {
        double a, b;
        ASSERT_EQ(velkar_almanac_tai_minus_utc(builtin.a, jd, &a, nullptr, 0), 0);
        ASSERT_EQ(velkar_almanac_tai_minus_utc(file.a, jd, &b, nullptr, 0), 0);
        EXPECT_EQ(a, b) << jd;
#ifdef VELKAR_HAVE_ERFA
        int iy, im, id;
        double fd, dat;
        eraJd2cal(jd, 0.0, &iy, &im, &id, &fd);
        ASSERT_GE(eraDat(iy, im, id, fd, &dat), 0);
        EXPECT_NEAR(a, dat, 1e-9) << iy << "-" << im << "-" << id;
#endif
    }
    double s;
    char msg[256];
    EXPECT_EQ(velkar_almanac_tai_minus_utc(builtin.a, 2436000.5, &s, msg, sizeof msg),
              VELKAR_ALMANAC_E_RANGE);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_NE(std::string(msg).find("1961"), std::string::npos);
    // Past the expiry: the last value and a warning.
    EXPECT_EQ(velkar_almanac_tai_minus_utc(builtin.a, src.leap_expiry_jd + 10, &s, msg, sizeof msg),
              0);
    EXPECT_EQ(s, 37.0);
    EXPECT_NE(std::string(msg).find("expiry"), std::string::npos);
}

TEST(AlmanacDataPaths, DefaultsAreStableAndSafeFromSeveralThreads) {
    ::unsetenv("VELKAR_EOP");
    const char *eop = velkar_almanac_default_eop_path();
    ASSERT_NE(eop, nullptr);  // the bundled C04 series
    const std::string eop_text = eop;
    const char *leap = velkar_almanac_default_leap_path();
    const std::string leap_text = leap ? leap : "";
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            bool ok = true;
            for (int k = 0; k < 200; ++k) {
                const char *e = velkar_almanac_default_eop_path();
                const char *l = velkar_almanac_default_leap_path();
                ok = ok && e == eop && eop_text == e && l == leap;
            }
            same[static_cast<size_t>(i)] = ok;
        });
    for (std::thread &t : threads) t.join();
    for (int ok : same) EXPECT_TRUE(ok);
    EXPECT_EQ(eop_text, eop);
    EXPECT_EQ(leap_text, leap ? leap : "");
    // The environment names another file, and stops doing so when unset.
    ::setenv("VELKAR_EOP", "/somewhere/eop.txt", 1);
    EXPECT_STREQ(velkar_almanac_default_eop_path(), "/somewhere/eop.txt");
    ::unsetenv("VELKAR_EOP");
    EXPECT_EQ(velkar_almanac_default_eop_path(), eop);
}

TEST(AlmanacInstants, LeapSecondIsCountedAndPrinted) {
    Almanac al;
    double before = jd_of(al.a, "2016-12-31T23:59:59Z");
    double leap = jd_of(al.a, "2016-12-31T23:59:60.5Z");
    double after = jd_of(al.a, "2017-01-01T00:00:00Z");
    EXPECT_EQ(utc(al.a, leap, 1), "2016-12-31T23:59:60.5Z");
    EXPECT_EQ(utc(al.a, after, 0), "2017-01-01T00:00:00Z");
    velkar_instant t0, t1, t2;
    ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, before, nullptr, &t0, nullptr, 0), 0);
    ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, leap, nullptr, &t1, nullptr, 0), 0);
    ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, after, nullptr, &t2, nullptr, 0), 0);
    EXPECT_NEAR((t1.jd_tai - t0.jd_tai) * 86400, 1.5, 1e-4);
    EXPECT_NEAR((t2.jd_tai - t0.jd_tai) * 86400, 2.0, 1e-4);
    EXPECT_DOUBLE_EQ(t0.tt_minus_utc, 68.184);
    EXPECT_DOUBLE_EQ(t2.tt_minus_utc, 69.184);
    // Every scale back to the same UTC.
    for (int sc : {VELKAR_SCALE_TAI, VELKAR_SCALE_TT, VELKAR_SCALE_TDB, VELKAR_SCALE_UT1}) {
        double jd = sc == VELKAR_SCALE_TAI   ? t1.jd_tai
                    : sc == VELKAR_SCALE_TT  ? t1.jd_tt
                    : sc == VELKAR_SCALE_TDB ? t1.jd_tdb
                                             : t1.jd_ut1;
        velkar_instant b;
        ASSERT_EQ(velkar_almanac_instant(al.a, sc, jd, nullptr, &b, nullptr, 0), 0);
        EXPECT_NEAR((b.jd_utc - t1.jd_utc) * 86400, 0.0, 1e-5) << sc;
    }
}

// The low parts of TT and UT1: a UTC date on a whole half day (which one
// double holds) gives TT as that date plus TT - UTC to the last bits of the
// offset, which the double jd_tt alone misses by up to 20 microseconds;
// a date given in TT keeps its double, and UT1 is TT less delta_t.
TEST(AlmanacInstants, LowPartsKeepWhatTheDoubleDrops) {
    Almanac al;
    for (double utc : {2459447.5, 2457700.0, 2441500.5}) {
        velkar_instant t;
        ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, utc, nullptr, &t, nullptr, 0), 0);
        // Both sides within a second of the date: the subtractions are exact.
        EXPECT_NEAR((t.jd_tt - utc) + t.jd_tt_low, t.tt_minus_utc / 86400.0, 2e-19) << utc;
        EXPECT_NEAR((t.jd_ut1 - utc) + t.jd_ut1_low, t.ut1_minus_utc / 86400.0, 2e-19) << utc;
        EXPECT_LE(std::fabs(t.jd_tt_low), 4.7e-10) << utc;
        velkar_instant b;
        ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_TT, t.jd_tt, nullptr, &b, nullptr, 0),
                  0);
        EXPECT_EQ(b.jd_tt_low, 0.0);
    }
}

TEST(AlmanacEarthOrientation, BundledC04AndInterpolationAcrossALeapSecond) {
    Almanac al;
    velkar_almanac_sources src;
    velkar_almanac_get_sources(al.a, &src);
    ASSERT_EQ(src.eop_format, VELKAR_EOP_C04) << "bundled data/eopc04_IAU2000.62-now not found";
    EXPECT_EQ(src.eop_first_mjd, 37665.0);
    double dut1, x, y;
    int source;
    // IERS C04: 2017-01-01 UT1-UTC 0.5912977 s, x 0.080406", y 0.263110".
    ASSERT_EQ(velkar_almanac_eop(al.a, 57754.0, &dut1, &x, &y, &source), 0);
    EXPECT_EQ(source, VELKAR_EOP_FROM_DATA);
    EXPECT_NEAR(dut1, 0.5912977, 1e-9);
    EXPECT_NEAR(x, 0.080406, 1e-9);
    EXPECT_NEAR(y, 0.263110, 1e-9);
    // Noon before the leap second: UT1-UTC stays near -0.41 s (not halfway
    // to +0.59): the interpolation runs in UT1-TAI.
    double d31, d31n;
    velkar_almanac_eop(al.a, 57753.0, &d31, &x, &y, &source);
    velkar_almanac_eop(al.a, 57753.5, &d31n, &x, &y, &source);
    EXPECT_LT(d31, -0.40);
    EXPECT_NEAR(d31n, 0.5 * (d31 + dut1 - 1.0), 1e-9);
    // The celestial-pole offsets, arcseconds as the file gives them (C04,
    // 2016-04-02: dX -0.000052", dY 0.000164"), interpolated like the rest.
    double dx, dy;
    ASSERT_EQ(velkar_almanac_cel_pole(al.a, 57480.0, &dx, &dy, &source), 0);
    EXPECT_EQ(source, VELKAR_EOP_FROM_DATA);
    EXPECT_NEAR(dx, -0.000052, 1e-12);
    EXPECT_NEAR(dy, 0.000164, 1e-12);
    // After the data's last day (2022-11-29: UT1-UTC -0.0192085 s, x
    // 0.149881", y 0.189736", dX 0.000319", dY -0.000070"): UT1-UTC
    // predicted from the last value on, the pole and the offsets held, also
    // past the leap-second table's expiry (2027-06-28).
    for (double mjd : {59913.0, 61000.0, 62000.0}) {
        ASSERT_EQ(velkar_almanac_eop(al.a, mjd, &dut1, &x, &y, &source), 0);
        EXPECT_EQ(source, VELKAR_EOP_FROM_PREDICTED) << mjd;
        EXPECT_EQ(x, 0.149881);
        EXPECT_EQ(y, 0.189736);
        velkar_almanac_cel_pole(al.a, mjd, &dx, &dy, &source);
        EXPECT_EQ(source, VELKAR_EOP_FROM_HELD);
        EXPECT_EQ(dx, 0.000319);
        EXPECT_EQ(dy, -0.000070);
    }
    velkar_almanac_eop(al.a, 59913.0, &dut1, &x, &y, &source);
    EXPECT_NEAR(dut1, -0.0192085, 1e-3);  // a day on: the last value, within a day's drift
    // Before the data: no pole nor offsets, UT1-UTC within 0.1 s of 0 (UTC
    // was steered to UT1 then).
    ASSERT_EQ(velkar_almanac_eop(al.a, 37600.0, &dut1, &x, &y, &source), 0);
    EXPECT_EQ(source, VELKAR_EOP_FROM_MODEL);
    EXPECT_EQ(x, 0.0);
    EXPECT_LE(std::fabs(dut1), 0.1);
    velkar_almanac_cel_pole(al.a, 37600.0, &dx, &dy, &source);
    EXPECT_EQ(dx, 0.0);
    // The offsets of a TT date formed alone are the instant's own: before
    // the data, inside it (a leap-second day included), held after it, and
    // past the table's expiry.
    velkar_instant t;
    char msg[512];
    for (double jd : {2437400.3, 2457753.9, 2457754.5000001, 2459912.2, 2461000.7, 2462600.1}) {
        ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_TT, jd, nullptr, &t, msg, sizeof msg),
                  0);
        ASSERT_EQ(velkar_almanac_cel_pole_tt(al.a, jd, &dx, &dy, &source), 0);
        EXPECT_EQ(dx, t.cel_pole_dx) << jd;
        EXPECT_EQ(dy, t.cel_pole_dy) << jd;
        EXPECT_EQ(source, t.cel_pole_source) << jd;
    }
    EXPECT_EQ(velkar_almanac_cel_pole_tt(al.a, NAN, &dx, &dy, &source), VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_cel_pole_tt(nullptr, 2451545.0, &dx, &dy, &source),
              VELKAR_ALMANAC_E_ARGUMENT);
    // An instant more than a year past the data says so; one within the
    // year holds quietly.
    ASSERT_EQ(
        velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, 2461192.0, nullptr, &t, msg, sizeof msg), 0);
    EXPECT_EQ(t.dut1_source, VELKAR_EOP_FROM_PREDICTED);
    EXPECT_EQ(t.cel_pole_source, VELKAR_EOP_FROM_HELD);
    EXPECT_EQ(t.cel_pole_dx, 0.000319);
    EXPECT_NE(std::string(msg).find("more than a year past the Earth orientation data"),
              std::string::npos)
        << msg;
    ASSERT_EQ(
        velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, 2460000.5, nullptr, &t, msg, sizeof msg), 0);
    EXPECT_EQ(t.dut1_source, VELKAR_EOP_FROM_PREDICTED);
    EXPECT_STREQ(msg, "");
    // The published polynomials at a few years.
    EXPECT_NEAR(velkar_almanac_delta_t_model(2000.0), 63.86, 1e-9);
    EXPECT_NEAR(velkar_almanac_delta_t_model(1900.0), -2.79, 1e-9);
    EXPECT_NEAR(velkar_almanac_delta_t_model(1975.0), 45.45, 1e-9);
}

TEST(AlmanacEarthOrientation, Finals2000AReader) {
    const std::string p = "/tmp/velkar_finals_" + std::to_string(getpid());
    {
        std::ofstream f(p);
        char line[200];
        // year month day, MJD, flag, x, err, y, err, flag, UT1-UTC
        const struct {
            int y, m, d;
            double mjd, x, yy, dut1;
            char flag;
        } rows[] = {{17, 1, 1, 57754.0, 0.080406, 0.263110, 0.5912977, 'I'},
                    {17, 1, 2, 57755.0, 0.078000, 0.264000, 0.5900000, 'I'},
                    {17, 1, 3, 57756.0, 0.076000, 0.265000, 0.5890000, 'P'}};
        for (const auto &r : rows) {
            std::snprintf(line, sizeof line,
                          "%2d%2d%2d %8.2f %c %9.6f%9.6f %9.6f%9.6f  %c%10.7f%10.7f", r.y, r.m, r.d,
                          r.mjd, r.flag, r.x, 0.000091, r.yy, 0.000075, r.flag, r.dut1, 0.0000100);
            f << line << "\n";
        }
        f << "17 1 4 57757.00                                                                      "
             "  \n";
    }
    Almanac al(nullptr, p.c_str());
    velkar_almanac_sources src;
    velkar_almanac_get_sources(al.a, &src);
    EXPECT_EQ(src.eop_format, VELKAR_EOP_FINALS2000A);
    EXPECT_EQ(src.eop_days, 3);
    double dut1, x, y;
    int source;
    velkar_almanac_eop(al.a, 57754.5, &dut1, &x, &y, &source);
    EXPECT_NEAR(dut1, 0.59064885, 1e-9);
    EXPECT_NEAR(x, 0.079203, 1e-9);
    EXPECT_NEAR(y, 0.263555, 1e-9);
    std::remove(p.c_str());
}

TEST(AlmanacEarthOrientation, RealFinals2000AAgreesWithC04) {
    // A Bulletin A file of 2016-04-30 (final values, then predictions).
    const std::string path =
        std::string(VELKAR_SOURCE_DIR) + "/tests/data/finals2000A_2016-04-30.txt";
    Almanac finals(nullptr, path.c_str());
    Almanac c04;
    velkar_almanac_sources src;
    velkar_almanac_get_sources(finals.a, &src);
    EXPECT_EQ(src.eop_format, VELKAR_EOP_FINALS2000A);
    EXPECT_EQ(src.eop_days, 181);
    double d, x, y, d4, x4, y4;
    int source;
    velkar_almanac_eop(finals.a, 57480.0, &d, &x, &y, &source);  // 2016-04-02, as printed
    EXPECT_NEAR(d, -0.0842517, 1e-9);
    EXPECT_NEAR(x, -0.008088, 1e-9);
    EXPECT_NEAR(y, 0.422663, 1e-9);
    // dX, dY of Bulletin A, milliarcseconds in the file: 2016-04-02 -0.036, -0.021.
    double dx, dy;
    velkar_almanac_cel_pole(finals.a, 57480.0, &dx, &dy, &source);
    EXPECT_NEAR(dx, -0.000036, 1e-12);
    EXPECT_NEAR(dy, -0.000021, 1e-12);
    // After its last day of UT1 (2016-07-30, a prediction): predicted,
    // and one second more across the leap second of 2016-12-31.  C04 gives
    // -0.5887 s on 2016-12-31 and +0.4113 s on 2017-01-01.
    double last, before, after;
    velkar_almanac_eop(finals.a, 57599.0, &last, &x, &y, &source);
    EXPECT_EQ(source, VELKAR_EOP_FROM_DATA);
    velkar_almanac_eop(finals.a, 57753.0, &before, &x, &y, &source);
    EXPECT_EQ(source, VELKAR_EOP_FROM_PREDICTED);
    velkar_almanac_eop(finals.a, 57754.0, &after, &x, &y, &source);
    EXPECT_NEAR(after - before, 1.0, 3e-3);  // the second, and a day's drift
    // (The file's last value, -0.3 s, stands 0.08 s off the trend of the
    // days before it, and the prediction starts from it.)
    EXPECT_NEAR(before, -0.5887, 0.1);
    for (double mjd = 57420.25; mjd < 57500.0; mjd += 3.5) {  // final values: within a millisecond
        velkar_almanac_eop(finals.a, mjd, &d, &x, &y, &source);
        velkar_almanac_eop(c04.a, mjd, &d4, &x4, &y4, &source);
        EXPECT_NEAR(d, d4, 1e-3) << mjd;
        EXPECT_NEAR(x, x4, 2e-3) << mjd;
        EXPECT_NEAR(y, y4, 2e-3) << mjd;
    }
}

TEST(AlmanacText, DatesAndSites) {
    Almanac al;
    struct Ok {
        const char *text;
        int scale;
        double jd;
    } ok[] = {{"2026-12-20T21:00:00Z", VELKAR_SCALE_UTC, 2461395.375},
              {"2026-12-20", VELKAR_SCALE_UTC, 2461394.5},
              {"2026-12-20T22:00+01:00", VELKAR_SCALE_UTC, 2461395.375},
              {"2026-12-20T22:30:00+01:30", VELKAR_SCALE_UTC, 2461395.375},
              {"2026-12-21T00:30:00+03:30", VELKAR_SCALE_UTC, 2461395.375},
              {"2026-12-20 21:00:00", VELKAR_SCALE_UTC, 2461395.375},
              {"jd:2460000.5", VELKAR_SCALE_UTC, 2460000.5},
              {"tt:2451545.0", VELKAR_SCALE_TT, 2451545.0},
              {"tdb:2451545.0", VELKAR_SCALE_TDB, 2451545.0},
              {"ut1:2451545.0", VELKAR_SCALE_UT1, 2451545.0},
              {"tai:2451545.0", VELKAR_SCALE_TAI, 2451545.0}};
    for (const Ok &c : ok) {
        int sc;
        double jd;
        char msg[512];
        ASSERT_EQ(velkar_almanac_parse_date(al.a, c.text, &sc, &jd, msg, sizeof msg), 0)
            << c.text << msg;
        EXPECT_EQ(sc, c.scale) << c.text;
        EXPECT_NEAR(jd, c.jd, 1e-9) << c.text;
    }
    for (const char *bad :
         {"2026-13-01", "2026-02-30", "2017-06-30T23:59:60Z", "2016-12-31T23:58:60Z", "yesterday",
          "jd:", "tt:abc", "2026-12-20T25:00Z", "2026-12-20T12:00+19:00", ""}) {
        int sc;
        double jd;
        char msg[512];
        EXPECT_EQ(velkar_almanac_parse_date(al.a, bad, &sc, &jd, msg, sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT)
            << bad;
        EXPECT_NE(std::string(msg).find("accepted"), std::string::npos) << msg;
    }
    site_info s;
    char name[64], msg[512];
    ASSERT_EQ(velkar_almanac_parse_site("51.5,-0.1,30", &s, name, sizeof name, msg, sizeof msg), 0);
    EXPECT_EQ(s.latitude, 51.5);
    EXPECT_EQ(s.longitude, -0.1);
    EXPECT_EQ(s.height, 30.0);
    ASSERT_EQ(velkar_almanac_parse_site("Paranal", &s, name, sizeof name, msg, sizeof msg), 0);
    EXPECT_STREQ(name, "paranal");
    struct Bad {
        const char *text, *expect;
    } bad[] = {{"91,0", "beyond +-90"},
               {"45", "LAT,LON"},
               {"45,abc", "LAT,LON"},
               {"nowhere", "unknown site"},
               {"45,10,1,2", "LAT,LON"}};
    for (const Bad &b : bad) {
        EXPECT_EQ(velkar_almanac_parse_site(b.text, &s, name, sizeof name, msg, sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT);
        EXPECT_NE(std::string(msg).find(b.expect), std::string::npos) << b.text << ": " << msg;
    }
}

// The forms a site is written in: as maps copy it (spaces after the
// commas), with a height, and the observatories in any case; a longitude
// beyond +-180 is refused rather than wrapped, a latitude beyond +-90 with
// the order of the numbers.
TEST(AlmanacText, SiteForms) {
    struct Good {
        const char *text;
        double lat, lon, height;
    } good[] = {{"35.6895, 139.6917", 35.6895, 139.6917, 0.0},
                {"19.82, -155.47, 4205", 19.82, -155.47, 4205.0},
                {" -24.6272 ,-70.4042 ", -24.6272, -70.4042, 0.0},
                {"0,180", 0.0, 180.0, 0.0},
                {"0,-180", 0.0, -180.0, 0.0}};
    site_info s;
    char name[64], msg[512];
    for (const Good &g : good) {
        ASSERT_EQ(velkar_almanac_parse_site(g.text, &s, name, sizeof name, msg, sizeof msg), 0)
            << g.text << ": " << msg;
        EXPECT_EQ(s.latitude, g.lat) << g.text;
        EXPECT_EQ(s.longitude, g.lon) << g.text;
        EXPECT_EQ(s.height, g.height) << g.text;
        EXPECT_STREQ(name, "") << g.text;
    }
    for (const char *named : {"PARANAL", "Paranal", " paranal "}) {
        ASSERT_EQ(velkar_almanac_parse_site(named, &s, name, sizeof name, msg, sizeof msg), 0)
            << named;
        EXPECT_STREQ(name, "paranal");
    }
    struct Bad {
        const char *text, *expect;
    } bad[] = {
        {"35.6895, 200", "longitude 200 is beyond +-180 degrees; give it from -180 to +180"},
        {"10,-180.5", "longitude -180.5 is beyond +-180"},
        {"139.6917, 35.6895", "latitude 139.692 is beyond +-90 degrees; the order is LAT,LON"},
        {"35.6895, , 10", "LAT,LON"}};
    for (const Bad &b : bad) {
        EXPECT_EQ(velkar_almanac_parse_site(b.text, &s, name, sizeof name, msg, sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT)
            << b.text;
        EXPECT_NE(std::string(msg).find(b.expect), std::string::npos) << b.text << ": " << msg;
    }
}

TEST(AlmanacText, LocalDays) {
    Almanac al("", "");
    const double dec20 = 2461394.5;  // 2026-12-20 0h UTC
    // A date alone names that local day; a time, even 0h, names an instant
    // whose local day is taken; a Julian date in another scale is turned
    // into UTC first.
    struct Case {
        const char *text;
        double offset_hours, start;
    } cases[] = {{"2026-12-20", 10.0, dec20 - 10.0 / 24},
                 {"2026-12-20", -5.0, dec20 + 5.0 / 24},
                 {"2026-12-20T00:00:00Z", -5.0, dec20 - 1 + 5.0 / 24},
                 {"2026-12-20T05:00:00Z", -5.0, dec20 + 5.0 / 24},
                 {"2026-12-20T23:30:00Z", 1.0, dec20 + 1 - 1.0 / 24},
                 {"2026-12-20T14:00:00Z", 5.5, dec20 - 5.5 / 24},
                 {"tt:2461394.5", 0.0, dec20 - 1}};
    for (const Case &c : cases) {
        double start = 0;
        char msg[512];
        ASSERT_EQ(velkar_almanac_local_day(al.a, c.text, c.offset_hours, nullptr, &start, msg,
                                           sizeof msg),
                  0)
            << c.text << ": " << msg;
        EXPECT_NEAR(start, c.start, 1e-9) << c.text << " at UTC" << c.offset_hours;
        EXPECT_NEAR(velkar_almanac_local_midnight(start + 0.25, c.offset_hours), start, 1e-9);
    }
    // The instant's warnings come along; refusals say what is wrong.
    double start = -1;
    char msg[512];
    EXPECT_EQ(
        velkar_almanac_local_day(al.a, "2031-01-01T12:00Z", 0, nullptr, &start, msg, sizeof msg),
        0);
    EXPECT_NE(std::string(msg).find("expiry"), std::string::npos) << msg;
    struct Bad {
        const char *text;
        double offset_hours;
        const char *expect;
    } bad[] = {{"2026-12-20", 14.5, "+-14 hours"},
               {"2026-12-20", NAN, "+-14 hours"},
               {"2026-13-01", 0, "accepted"},
               {"tomorrow", 0, "accepted"}};
    for (const Bad &b : bad) {
        start = -1;
        EXPECT_EQ(velkar_almanac_local_day(al.a, b.text, b.offset_hours, nullptr, &start, msg,
                                           sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT)
            << b.text;
        EXPECT_EQ(start, -1) << b.text;
        EXPECT_NE(std::string(msg).find(b.expect), std::string::npos) << b.text << ": " << msg;
    }
    EXPECT_EQ(velkar_almanac_local_day(al.a, "2026-12-20", 0, nullptr, nullptr, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    // The standard zone of a longitude: halves away from zero, never -0.
    struct Zone {
        double longitude, hours;
    } zones[] = {{0, 0},    {-0.001, 0}, {7.5, 1},       {-7.5, -1},
                 {22.4, 1}, {151.2, 10}, {-155.47, -10}, {180, 12}};
    for (const Zone &z : zones) {
        const double h = velkar_almanac_zone_offset(z.longitude);
        EXPECT_EQ(h, z.hours) << z.longitude;
        EXPECT_FALSE(std::signbit(h) && h == 0) << z.longitude;
    }
    EXPECT_TRUE(std::isnan(velkar_almanac_zone_offset(NAN)));
}

TEST(AlmanacStars, CatalogUnitsAndEpochMove) {
    // Sirius in catalog units at J2000.0, then the same star given at
    // J2016.0 as a catalog would list it.
    int i = velkar_almanac_find_bright_star("sirius");
    ASSERT_GE(i, 0);
    EXPECT_EQ(velkar_almanac_find_bright_star("alpha CMa"), i);
    EXPECT_EQ(velkar_almanac_find_bright_star("Rigil Kentaurus"),
              velkar_almanac_find_bright_star("rigilkentaurus"));
    EXPECT_EQ(velkar_almanac_find_bright_star("Nonesuch"), -1);
    velkar_bright_star b;
    velkar_almanac_bright_star(i, &b);
    cat_entry e;
    ASSERT_EQ(velkar_almanac_catalog_to_entry(&b.star, &e, nullptr, 0), 0);
    double cosd = std::cos(b.star.dec_deg * DEG2RAD);
    EXPECT_DOUBLE_EQ(e.ra, b.star.ra_deg / 15.0);
    EXPECT_NEAR(e.pm_ra, b.star.pmra_mas / cosd / 1000.0 / 15.0 * 100.0, 1e-12);
    EXPECT_NEAR(e.pm_dec, b.star.pmdec_mas / 1000.0 * 100.0, 1e-12);
    EXPECT_NEAR(e.parallax, b.star.parallax_mas / 1000.0, 1e-15);
    cat_entry at2016;
    transform_cat(1, 2000.0, &e, 2016.0, "CAT", &at2016);
    velkar_catalog_star c = b.star;
    c.ra_deg = at2016.ra * 15.0;
    c.dec_deg = at2016.dec;
    c.epoch = 2016.0;
    c.pmra_mas = at2016.pm_ra * 150.0 * std::cos(at2016.dec * DEG2RAD);
    c.pmdec_mas = at2016.pm_dec * 10.0;
    c.parallax_mas = at2016.parallax * 1000.0;
    c.rv_kms = at2016.radial_velocity;
    cat_entry back;
    ASSERT_EQ(velkar_almanac_catalog_to_entry(&c, &back, nullptr, 0), 0);
    EXPECT_NEAR(back.ra, e.ra, 1e-11);
    EXPECT_NEAR(back.dec, e.dec, 1e-10);
    char msg[256];
    c.dec_deg = 91;
    EXPECT_EQ(velkar_almanac_catalog_to_entry(&c, &back, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("declination"), std::string::npos);
    EXPECT_GE(velkar_almanac_bright_star_count(), 22);
}

TEST(AlmanacStars, NamedStarsByNameDesignationAndHipparcosNumber) {
    // Each spelling finds the star of the IAU name beside it; "" for none.
    const struct {
        const char *asked, *found;
    } cases[] = {
        {"Polaris", "Polaris"},
        {"POLARIS", "Polaris"},
        {"alpha UMi", "Polaris"},
        {"HIP 11767", "Polaris"},
        {"hip11767", "Polaris"},
        {"Alna\xca\xbcir", "Alnair"},  // the IAU's spelling, with a modifier apostrophe
        {"Al Nair", "Alnair"},
        {"Ald\xc3\xa9"
         "baran",
         "Aldebaran"},
        {"barnards star", "Barnard's Star"},
        {"Zubenelgenubi II", "Zubenelgenubi II"},  // not folded into Zubenelgenubi I
        {"HIP 32349", "Sirius"},
        {"Nonesuch", ""},
        {"HIP 1", ""},  // a Hipparcos star without an IAU name
        {"HIP", ""},
        {"HIP 12345678901", ""},
        {"", ""},
        {"  -- ", ""},
    };
    for (const auto &c : cases) {
        const int i = velkar_almanac_find_bright_star(c.asked);
        velkar_bright_star b{};
        velkar_almanac_bright_star(i, &b);
        EXPECT_STREQ(i < 0 ? "" : b.star.name, c.found) << c.asked;
    }
    // Brightest first, all the way down the catalog.
    velkar_bright_star prev{}, b{};
    ASSERT_EQ(velkar_almanac_bright_star(0, &prev), 0);
    for (int i = 1; i < velkar_almanac_bright_star_count(); ++i) {
        ASSERT_EQ(velkar_almanac_bright_star(i, &b), 0);
        EXPECT_LE(prev.vmag, b.vmag) << b.star.name;
        prev = b;
    }
    EXPECT_EQ(velkar_almanac_bright_star(velkar_almanac_bright_star_count(), &b),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_bright_star_catalog(-1, nullptr, nullptr), VELKAR_ALMANAC_E_ARGUMENT);
}

TEST(AlmanacStars, NameFolding) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Rigil Kentaurus", "rigilkentaurus"},
        {"Stra\xc3\x9f"
         "e",
         "strasse"},                              // sharp s
        {"\xc5\x92il \xc3\x86gir", "oeilaegir"},  // ligatures
        {"\xc3\x85ngstr\xc3\xb6m", "angstrom"},   // ring, diaeresis
        {"\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "lodz"},                                  // stroke, acute
        {"\xe2\x80\x9cVega\xe2\x80\x9d", "vega"},  // curly quotes
        {"\xce\xb1 UMi", "\xce\xb1umi"},           // Greek kept as written
        {"V\xffga", "vga"},                        // a byte that is no UTF-8
    };
    char out[64];
    for (const auto &c : cases) {
        ASSERT_EQ(velkar_almanac_fold_name(c.in, out, sizeof out), 0) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    EXPECT_EQ(velkar_almanac_fold_name("Polaris", out, 7), VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(velkar_almanac_fold_name(nullptr, out, sizeof out), VELKAR_ALMANAC_E_ARGUMENT);
}

TEST(AlmanacStars, CatalogValuesAgreeWithHipparcos) {
    // The Hipparcos new reduction (van Leeuwen 2007): number, parallax
    // (mas), proper motions (mas/yr); SIMBAD's ICRS position (degrees) and
    // the constellation of the IAU's list.
    const struct {
        const char *name;
        int hip;
        double ra, dec, plx, pmra, pmdec;
        const char *con;
    } stars[] = {
        {"Polaris", 11767, 37.95456067, 89.26410897, 7.54, 44.48, -11.85, "UMi"},
        {"Vega", 91262, 279.23473479, 38.78368896, 130.23, 200.94, 286.23, "Lyr"},
        {"Sirius", 32349, 101.28715533, -16.71611586, 379.21, -546.01, -1223.07, "CMa"},
        {"Arcturus", 69673, 213.91530029, 19.18240916, 88.83, -1093.39, -2000.06, "Boo"},
        {"Betelgeuse", 27989, 88.79293899, 7.40706399, 6.55, 27.54, 11.30, "Ori"},
        {"Altair", 97649, 297.69582729, 8.86832120, 194.95, 536.23, 385.29, "Aql"},
    };
    for (const auto &s : stars) {
        const int i = velkar_almanac_find_bright_star(s.name);
        ASSERT_GE(i, 0) << s.name;
        velkar_bright_star b;
        int hip = 0;
        char con[4] = "";
        ASSERT_EQ(velkar_almanac_bright_star(i, &b), 0);
        ASSERT_EQ(velkar_almanac_bright_star_catalog(i, &hip, con), 0);
        EXPECT_EQ(hip, s.hip) << s.name;
        EXPECT_STREQ(con, s.con) << s.name;
        EXPECT_NEAR(b.star.ra_deg, s.ra, 1e-7) << s.name;
        EXPECT_NEAR(b.star.dec_deg, s.dec, 1e-7) << s.name;
        EXPECT_NEAR(b.star.parallax_mas, s.plx, 0.005) << s.name;
        EXPECT_NEAR(b.star.pmra_mas, s.pmra, 0.005) << s.name;
        EXPECT_NEAR(b.star.pmdec_mas, s.pmdec, 0.005) << s.name;
        EXPECT_EQ(b.star.epoch, 2000.0);
    }
}

struct Ephemeris {
    velkar_ephem *eph = nullptr;
    JPLEphemType *image = new JPLEphemType;
    Ephemeris() {
        char msg[512];
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
    }
    ~Ephemeris() {
        setJPLPtr(nullptr);
        velkar_ephem_close(eph);
        delete image;
    }
};

#ifdef VELKAR_HAVE_ERFA
TEST(AlmanacStars, PolarisByNameAgreesWithErfa) {
    // The apparent place of the named star against ERFA's ICRS-to-CIRS
    // transformation (space motion, parallax, the Sun's deflection,
    // aberration, IAU 2006/2000A bias-precession-nutation), moved from the
    // CIO to the equinox by the equation of the origins.  ERFA's own Earth
    // ephemeris and the planets' deflection that it leaves out differ from
    // ours by well under 10 mas this far from the planets.
    velkar_set_model(VELKAR_MODEL_IAU2006);
    Almanac al;
    Ephemeris e;
    velkar_object obj;
    char msg[512];
    ASSERT_EQ(velkar_almanac_object_by_name("polaris", &obj, msg, sizeof msg), 0) << msg;
    velkar_bright_star b;
    ASSERT_EQ(velkar_almanac_bright_star(velkar_almanac_find_bright_star("Polaris"), &b), 0);
    for (const double jd_tt : {2451545.0, 2459001.5, 2466154.25}) {
        velkar_instant t;
        ASSERT_EQ(
            velkar_almanac_instant(al.a, VELKAR_SCALE_TT, jd_tt, nullptr, &t, msg, sizeof msg), 0);
        velkar_place p;
        ASSERT_EQ(velkar_almanac_place(&t, &obj, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE,
                                       e.eph, e.image, &p, msg, sizeof msg),
                  0)
            << msg;
        const double dec = b.star.dec_deg * ERFA_DD2R;
        double ri, di, eo;
        eraAtci13(b.star.ra_deg * ERFA_DD2R, dec,
                  b.star.pmra_mas / 1000.0 * ERFA_DAS2R / std::cos(dec),
                  b.star.pmdec_mas / 1000.0 * ERFA_DAS2R, b.star.parallax_mas / 1000.0,
                  b.star.rv_kms, jd_tt, 0.0, &ri, &di, &eo);
        const double ra = eraAnp(ri - eo);
        const double sep =
            eraSeps(p.ra_hours * 15.0 * ERFA_DD2R, p.dec_degrees * ERFA_DD2R, ra, di);
        EXPECT_LT(sep / ERFA_DAS2R, 0.01) << jd_tt;
    }
    velkar_set_model(VELKAR_MODEL_IAU1980);
}
#endif

std::vector<velkar_event> events(const Almanac &al, Ephemeris &e, const char *name, double lat,
                                 double lon, double jd0, double days = 1.0) {
    velkar_object obj;
    EXPECT_EQ(velkar_almanac_object_by_name(name, &obj, nullptr, 0), 0);
    site_info s = {lat, lon, 0.0, 10.0, 1010.0};
    std::vector<velkar_event> ev(64);
    int n = 0;
    char msg[512];
    EXPECT_EQ(velkar_almanac_events(al.a, &obj, &s, jd0, jd0 + days, 1, nullptr, e.eph, e.image,
                                    ev.data(), 64, &n, msg, sizeof msg),
              0)
        << msg;
    ev.resize(static_cast<size_t>(n));
    return ev;
}

TEST(AlmanacEvents, LowerTransitsWhenAskedAndUnknownKindsRefused) {
    Almanac al;
    Ephemeris e;
    velkar_object sun;
    ASSERT_EQ(velkar_almanac_object_by_name("Sun", &sun, nullptr, 0), 0);
    site_info s = {78.0, 15.0, 0.0, 10.0, 1010.0};  // Svalbard
    std::vector<velkar_event> ev(64);
    int n = 0;
    char msg[512];
    // The midnight Sun of 2021-06-21 crosses the meridian below the pole,
    // due north, at 78 - (90 - 23.44) degrees: once, as the only event
    // besides always_up and the upper transit.
    ASSERT_EQ(velkar_almanac_events_with(al.a, &sun, &s, 2459386.5, 2459387.5,
                                         VELKAR_EVENTS_LOWER_TRANSIT, nullptr, e.eph, e.image,
                                         ev.data(), 64, &n, msg, sizeof msg),
              0)
        << msg;
    ASSERT_EQ(n, 3);
    EXPECT_EQ(ev[2].event, VELKAR_EVENT_LOWER_TRANSIT);
    EXPECT_STREQ(velkar_almanac_event_name(ev[2].event), "lower_transit");
    EXPECT_NEAR(ev[2].altitude_degrees, 78.0 - (90.0 - 23.44), 0.02);
    EXPECT_NEAR(std::min(ev[2].azimuth_degrees, 360.0 - ev[2].azimuth_degrees), 0.0, 0.01);
    EXPECT_NEAR(ev[2].jd_utc - ev[1].jd_utc, 0.5, 2.0 / 1440.0);  // a solar half day
    EXPECT_EQ(velkar_almanac_events_with(al.a, &sun, &s, 2459386.5, 2459387.5, 4u, nullptr, e.eph,
                                         e.image, ev.data(), 64, &n, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("unknown kinds"), std::string::npos) << msg;
}

TEST(AlmanacEvents, AlwaysUpAndNeverRises) {
    Almanac al;
    Ephemeris e;
    auto up = events(al, e, "Sun", 78.0, 15.0, 2459386.5);  // 2021-06-21, Svalbard
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(up[0].event, VELKAR_EVENT_ALWAYS_UP);
    auto down = events(al, e, "Sun", 78.0, 15.0, 2459569.5);  // 2021-12-21
    bool never = false;
    for (const auto &v : down) never |= v.event == VELKAR_EVENT_NEVER_RISES;
    EXPECT_TRUE(never);
    auto canopus = events(al, e, "Canopus", 51.48, 0.0, 2459569.5);
    ASSERT_EQ(canopus.size(), 2u);  // transit (below the horizon) and never rises
    EXPECT_EQ(canopus[0].event, VELKAR_EVENT_NEVER_RISES);
    EXPECT_EQ(canopus[1].event, VELKAR_EVENT_TRANSIT);
    EXPECT_LT(canopus[1].altitude_degrees, 0.0);
}

// The bundled DE405 covers TDB 1959-12-10 0h to 2060-01-30 0h.  A UTC day
// at either end reaches a minute or so beyond (TT - UTC, and the Sun's
// light time at the start), with no event there: its events are found,
// and equal those of a window that stays inside.  A day with part of its
// night or daylight beyond the file is refused with the span.
TEST(AlmanacEvents, DaysAtBothEndsOfTheEphemeris) {
    Almanac al;
    Ephemeris e;
    struct Edge {
        double day0, inside_from, inside_to;           // the UTC day; a window inside the file
    } edges[] = {{2436912.5, 2436912.6, 2436913.6},    // 1959-12-10
                 {2473487.5, 2473487.0, 2473488.49}};  // 2060-01-29
    for (const Edge &d : edges) {
        const auto day = events(al, e, "Sun", 51.4778, -0.0015, d.day0);
        const auto ref =
            events(al, e, "Sun", 51.4778, -0.0015, d.inside_from, d.inside_to - d.inside_from);
        ASSERT_EQ(day.size(), 9u) << d.day0;  // rising, transit, setting, six twilights
        for (const velkar_event &v : day) {
            const auto same = std::find_if(ref.begin(), ref.end(), [&](const velkar_event &r) {
                return r.event == v.event && std::fabs(r.jd_utc - v.jd_utc) < 0.1;
            });
            ASSERT_NE(same, ref.end()) << d.day0 << " event " << v.event;
            EXPECT_NEAR((same->jd_utc - v.jd_utc) * 86400.0, 0.0, 0.2) << v.event;
        }
    }
    struct Refused {
        const char *name;
        double lon, jd0;
        const char *expect;
    } refused[] = {
        // Noon to noon at 179 W: half the day past the end.
        {"Sun", -179.0, 2473487.5 + 0.5, "2060-01-30 12:00 UTC is outside the ephemeris (DE405)"},
        // Pluto's light takes five hours: the night's first hours are lost.
        {"Pluto", -0.0015, 2436912.5, "too near the start of the ephemeris (DE405) for Pluto"},
        {"Sun", -0.0015, 2436911.5, "1959-12-09 00:00 UTC is outside the ephemeris"}};
    for (const Refused &r : refused) {
        velkar_object obj;
        ASSERT_EQ(velkar_almanac_object_by_name(r.name, &obj, nullptr, 0), 0);
        site_info s = {51.4778, r.lon, 0.0, 10.0, 1010.0};
        std::vector<velkar_event> ev(64);
        int n = 0;
        char msg[512];
        EXPECT_EQ(velkar_almanac_events(al.a, &obj, &s, r.jd0, r.jd0 + 1, 1, nullptr, e.eph,
                                        e.image, ev.data(), 64, &n, msg, sizeof msg),
                  VELKAR_ALMANAC_E_RANGE)
            << r.name << " " << r.jd0;
        EXPECT_NE(std::string(msg).find(r.expect), std::string::npos) << msg;
        EXPECT_NE(std::string(msg).find("it covers 1959-12-10 to 2060-01-30"), std::string::npos)
            << msg;
    }
}

#ifdef VELKAR_HAVE_SWE
// Sunrise and sunset, and the Moon's, against the Swiss Ephemeris
// (upper limb, refraction at the horizon, its own ephemeris and Delta T).
TEST(AlmanacEvents, RisingAndSettingAgreeWithTheSwissEphemeris) {
    Almanac al;
    Ephemeris e;
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    struct Case {
        const char *name;
        int ipl;
        double lat, lon, jd0;
    } cases[] = {{"Sun", SE_SUN, 51.4778, -0.0015, 2459386.5},    // Greenwich, 2021-06-21
                 {"Sun", SE_SUN, -24.6272, -70.4042, 2459204.5},  // Paranal, 2020-12-22
                 {"Sun", SE_SUN, 40.0, 116.4, 2458928.5},         // 2020-03-20
                 {"Moon", SE_MOON, 51.4778, -0.0015, 2459400.5}};
    for (const Case &c : cases) {
        auto ev = events(al, e, c.name, c.lat, c.lon, c.jd0 - c.lon / 360.0);
        double geo[3] = {c.lon, c.lat, 0.0};
        for (const auto &v : ev) {
            int rsmi = v.event == VELKAR_EVENT_RISE  ? SE_CALC_RISE
                       : v.event == VELKAR_EVENT_SET ? SE_CALC_SET
                                                     : 0;
            if (!rsmi) continue;
            velkar_instant t;
            velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, v.jd_utc, nullptr, &t, nullptr, 0);
            double tret[10];
            char serr[256];
            ASSERT_GE(swe_rise_trans(t.jd_ut1 - 0.1, c.ipl, nullptr, SEFLG_SWIEPH, rsmi, geo,
                                     1010.0, 10.0, tret, serr),
                      0)
                << serr;
            EXPECT_NEAR((tret[0] - t.jd_ut1) * 86400.0, 0.0, 5.0)
                << c.name << " " << c.lat << " event " << v.event;
        }
    }
    swe_close();
}
#endif

#ifdef VELKAR_HAVE_SWE
// The two distances of a place against the Swiss Ephemeris: its true
// (geometric) distance at the instant, and the distance of its
// light-time-corrected position.  Its own ephemeris (from DE431) differs
// from DE405 by a few km (Jupiter's by 35); the gap between the two
// distances (6 762 km for Mars on 2026-12-21) is the body's motion over the
// light time and must agree to well under a km.
TEST(AlmanacPlaces, GeometricAndLightTimeDistancesAgreeWithTheSwissEphemeris) {
    Almanac al;
    Ephemeris e;
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    struct Case {
        const char *name;
        int ipl;
        double tt, km;  // TT Julian date; tolerance of each distance, km
    } cases[] = {{"Mars", SE_MARS, 2461395.5, 5.0},  // 2026-12-21
                 {"Mars", SE_MARS, 2451545.0, 5.0},
                 {"Jupiter", SE_JUPITER, 2461395.5, 60.0},  // the ephemerides 35 km apart
                 {"Moon", SE_MOON, 2461395.5, 1.0},
                 {"Sun", SE_SUN, 2461395.5, 5.0}};
    for (const Case &c : cases) {
        velkar_instant t;
        char msg[512];
        ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_TT, c.tt, nullptr, &t, msg, sizeof msg),
                  0)
            << msg;
        velkar_object obj;
        ASSERT_EQ(velkar_almanac_object_by_name(c.name, &obj, nullptr, 0), 0);
        velkar_place p;
        ASSERT_EQ(velkar_almanac_place(&t, &obj, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE,
                                       e.eph, e.image, &p, msg, sizeof msg),
                  0)
            << msg;
        double geo[6], lt[6];
        char serr[256];
        ASSERT_GE(swe_calc(t.jd_tt, c.ipl, SEFLG_SWIEPH | SEFLG_TRUEPOS, geo, serr), 0) << serr;
        ASSERT_GE(swe_calc(t.jd_tt, c.ipl, SEFLG_SWIEPH, lt, serr), 0) << serr;
        const double km = KMAU;
        EXPECT_NEAR(p.distance_au * km, geo[2] * km, c.km) << c.name;
        EXPECT_NEAR(p.light_time_distance_au * km, lt[2] * km, c.km) << c.name;
        EXPECT_NEAR((p.light_time_distance_au - p.distance_au) * km, (lt[2] - geo[2]) * km, 0.5)
            << c.name << " at " << c.tt;
    }
    swe_close();
}
#endif

// Each vocabulary's names and codes go both ways, names in any case, and an
// unknown code or name is answered as such rather than with a neighbour's.
TEST(Names, CodesAndNamesRoundTrip) {
    struct Vocabulary {
        const char *(*name)(int);
        int (*code)(const char *);
        std::vector<std::pair<int, const char *>> entries;
    } vocabularies[] = {
        {velkar_almanac_place_name,
         velkar_almanac_place_by_name,
         {{VELKAR_APPARENT, "apparent"},
          {VELKAR_VIRTUAL, "virtual"},
          {VELKAR_ASTROMETRIC, "astrometric"},
          {VELKAR_TOPOCENTRIC, "topocentric"},
          {VELKAR_LOCAL, "local"}}},
        {velkar_almanac_model_name,
         velkar_almanac_model_by_name,
         {{VELKAR_MODEL_IAU1980, "iau1980"}, {VELKAR_MODEL_IAU2006, "iau2006"}}},
        {velkar_almanac_refraction_name,
         velkar_almanac_refraction_by_name,
         {{VELKAR_REFRACTION_NONE, "none"},
          {VELKAR_REFRACTION_STANDARD, "standard"},
          {VELKAR_REFRACTION_SITE, "site"}}},
    };
    for (const Vocabulary &v : vocabularies) {
        for (const auto &e : v.entries) {
            EXPECT_STREQ(v.name(e.first), e.second);
            EXPECT_EQ(v.code(e.second), e.first);
            // Any case, as the program's options take them.
            std::string upper = e.second;
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(v.code(upper.c_str()), e.first) << upper;
        }
        EXPECT_EQ(v.name(-1), nullptr);
        EXPECT_EQ(v.name(static_cast<int>(v.entries.size())), nullptr);
        for (const char *bad : {"", "standard ", "iau200", "x"}) EXPECT_EQ(v.code(bad), -1) << bad;
        EXPECT_EQ(v.code(nullptr), -1);
    }
    EXPECT_NE(velkar_almanac_planet_status_text(VELKAR_STATUS_NO_LIGHT_TIME), nullptr);
    EXPECT_NE(velkar_almanac_planet_status_text(VELKAR_STATUS_INNER + VELKAR_STATUS_NO_EPHEMERIS),
              nullptr);
    EXPECT_NE(velkar_almanac_star_status_text(VELKAR_STATUS_NO_EPHEMERIS), nullptr);
    EXPECT_EQ(velkar_almanac_star_status_text(0), nullptr);
    EXPECT_EQ(velkar_almanac_planet_status_text(7), nullptr);
}

}  // namespace

namespace {

velkar_physical physical_at(const Almanac &al, Ephemeris &e, const char *name, const char *utc_text,
                            const site_info *site = nullptr, double vmag = NAN) {
    velkar_instant t;
    char msg[512];
    EXPECT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, jd_of(al.a, utc_text), nullptr, &t,
                                     msg, sizeof msg),
              0);
    velkar_object obj;
    EXPECT_EQ(velkar_almanac_object_by_name(name, &obj, nullptr, 0), 0) << name;
    velkar_physical ph;
    EXPECT_EQ(velkar_almanac_physical(&t, &obj, site, vmag, e.eph, e.image, &ph, msg, sizeof msg),
              0)
        << name << " " << utc_text << ": " << msg;
    return ph;
}

}  // namespace

// The Moon's age and phase against the published instants of the principal
// phases (USNO, to the minute): the age is the time since the root of the
// elongation in longitude, so one minute of tolerance is the table's
// rounding.  The phase names follow the elongation windows of 6 degrees
// either side of each principal phase (about half a day).
TEST(AlmanacPhysical, MoonAgeAndPhaseNameAgainstPublishedPhases) {
    Almanac al;
    Ephemeris e;
    struct Case {
        const char *utc;
        double age_days;  // from the published new Moon before it
        const char *phase;
    } cases[] = {
        {"2000-01-06T18:14:00Z", 0.0, "new"},              // new Moon
        {"2000-01-07T18:14:00Z", 1.0, "waxing_crescent"},  // new + 1 d
        {"2020-06-01T00:00:00Z", 9.0 + 6.0 / 24 + 21.0 / 1440,
         "waxing_gibbous"},                                            // new 05-22 17:39
        {"2024-04-08T18:21:00Z", 0.0, "new"},                          // the eclipse's new Moon
        {"2024-04-15T19:13:00Z", 7.0 + 52.0 / 1440, "first_quarter"},  // first quarter
        {"2024-04-23T23:49:00Z", 15.0 + 5.0 / 24 + 28.0 / 1440, "full"},
        {"2024-05-01T11:27:00Z", 22.0 + 17.0 / 24 + 6.0 / 1440, "last_quarter"},
        {"2024-05-05T00:00:00Z", 26.0 + 5.0 / 24 + 39.0 / 1440, "waning_crescent"},
        {"2024-04-27T00:00:00Z", 18.0 + 5.0 / 24 + 39.0 / 1440, "waning_gibbous"},
    };
    for (const Case &c : cases) {
        velkar_physical ph = physical_at(al, e, "Moon", c.utc);
        // At the new Moon itself the root is within the minute either side.
        EXPECT_NEAR(ph.age_days * 1440.0, c.age_days * 1440.0, c.age_days == 0.0 ? 1.0 : 1.5)
            << c.utc;
        ASSERT_NE(ph.phase_name, nullptr);
        EXPECT_STREQ(ph.phase_name, c.phase) << c.utc;
    }
    // The new Moon before 1959-12-15 lies before the file (from 1959-12-10):
    // the age is unknown, the rest is there.
    velkar_physical early = physical_at(al, e, "Moon", "1959-12-15T00:00:00Z");
    EXPECT_TRUE(std::isnan(early.age_days));
    EXPECT_STREQ(early.phase_name, "full");
    EXPECT_NEAR(early.illuminated_fraction, 1.0, 0.01);
}

// Many dates at once: every value as the one-date function gives it, but
// the Moon's ages of a lunation, dated from one new-Moon search, to within
// the search's 1e-7 day.  The dates start where the month before lies
// partly before the file (ages unknown) and cross three new Moons, one of
// them within a minute of a date.
TEST(AlmanacPhysical, RowsAgreeWithTheOneDateFunction) {
    auto same_bits = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    Almanac al;
    Ephemeris e;
    const double start = jd_of(al.a, "1959-12-15T00:00:00Z");
    std::vector<velkar_instant> t;
    for (double d = 0; d < 75.0; d += 0.37) {
        velkar_instant i;
        ASSERT_EQ(
            velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, start + d, nullptr, &i, nullptr, 0), 0);
        t.push_back(i);
    }
    ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, jd_of(al.a, "2000-01-06T18:14:30Z"),
                                     nullptr, &t.emplace_back(), nullptr, 0),
              0);
    for (const char *name : {"Moon", "Mars", "Sun"}) {
        velkar_object obj;
        ASSERT_EQ(velkar_almanac_object_by_name(name, &obj, nullptr, 0), 0);
        std::vector<velkar_physical> rows(t.size());
        std::vector<int> status(t.size(), -99);
        std::vector<double> lt(t.size(), 0.0);
        char msg[512];
        EXPECT_EQ(
            velkar_almanac_physical_rows(t.size(), t.data(), &obj, nullptr, NAN, e.eph, e.image,
                                         rows.data(), lt.data(), status.data(), msg, sizeof msg),
            0)
            << msg;
        int unknown_ages = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            velkar_physical one;
            ASSERT_EQ(velkar_almanac_physical(&t[k], &obj, nullptr, NAN, e.eph, e.image, &one,
                                              nullptr, 0),
                      0);
            EXPECT_EQ(status[k], 0);
            double lt_one = 0;
            ASSERT_EQ(velkar_ephem_use_date(e.eph, t[k].jd_tdb, e.image, nullptr, 0), 0);
            ASSERT_EQ(velkar_almanac_light_time_distance(t[k].jd_tt, t[k].delta_t, obj.body_number,
                                                         nullptr, &lt_one),
                      0);
            EXPECT_EQ(lt[k], lt_one) << name << k;
            const velkar_physical &r = rows[k];
            EXPECT_TRUE(same_bits(r.magnitude, one.magnitude)) << name << k;
            EXPECT_TRUE(same_bits(r.phase_angle_degrees, one.phase_angle_degrees)) << name << k;
            EXPECT_TRUE(same_bits(r.elongation_degrees, one.elongation_degrees)) << name << k;
            EXPECT_TRUE(same_bits(r.angular_diameter_arcsec, one.angular_diameter_arcsec))
                << name << k;
            EXPECT_EQ(r.phase_name == nullptr, one.phase_name == nullptr);
            if (r.phase_name && one.phase_name) {
                EXPECT_STREQ(r.phase_name, one.phase_name);
            }
            EXPECT_EQ(std::isnan(r.age_days), std::isnan(one.age_days)) << name << k;
            if (!std::isnan(one.age_days)) {
                EXPECT_NEAR(r.age_days, one.age_days, 2e-7) << k;
            }
            unknown_ages += std::isnan(one.age_days) && obj.body_number == 11;
        }
        if (obj.body_number == 11) {
            EXPECT_GT(unknown_ages, 0);
        }
    }
    // A failed row is NaN with its status; the others go on.
    velkar_object earth{};
    earth.type = VELKAR_OBJECT_BODY;
    earth.body_number = 3;
    velkar_physical two[2];
    int st[2] = {0, 0};
    char msg[512];
    EXPECT_EQ(velkar_almanac_physical_rows(2, t.data(), &earth, nullptr, NAN, e.eph, e.image, two,
                                           nullptr, st, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(st[1], VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_TRUE(std::isnan(two[1].magnitude));
    EXPECT_NE(std::string(msg), "");
    EXPECT_EQ(velkar_almanac_physical_rows(1, nullptr, &earth, nullptr, NAN, e.eph, e.image, two,
                                           nullptr, st, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
}

#ifdef VELKAR_HAVE_SWE
// Phase angle, illuminated fraction, elongation and apparent diameter of
// every body against the Swiss Ephemeris (swe_pheno), whose own ephemeris
// agrees with DE405 to kilometres.  It forms the angles from apparent
// places (with the aberration, up to 20"), the almanac from astrometric ones
// (the light's geometry), so the angles agree to 0.02 degree (the Moon's
// the least) and the fractions to 1e-4.  Its diameters come from mean
// radii: within 0.5% of the IAU 2015 equatorial ones but for the flattened
// giants (Jupiter 2.3%, Saturn 5%), left out.  The Sun's and stars' undefined values are NaN.
TEST(AlmanacPhysical, GeometryAgreesWithTheSwissEphemeris) {
    Almanac al;
    Ephemeris e;
    swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe"));
    const struct {
        const char *name;
        int ipl;
    } bodies[] = {{"Moon", SE_MOON},     {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
                  {"Mars", SE_MARS},     {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN},
                  {"Uranus", SE_URANUS}, {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO}};
    for (const char *date : {"2020-06-01T00:00:00Z", "2026-12-21T12:00:00Z"}) {
        velkar_instant t;
        char msg[512];
        ASSERT_EQ(velkar_almanac_instant(al.a, VELKAR_SCALE_UTC, jd_of(al.a, date), nullptr, &t,
                                         msg, sizeof msg),
                  0);
        for (const auto &b : bodies) {
            velkar_physical ph = physical_at(al, e, b.name, date);
            double attr[20];
            char serr[256];
            ASSERT_GE(swe_pheno(t.jd_tt, b.ipl, SEFLG_SWIEPH, attr, serr), 0) << serr;
            EXPECT_NEAR(ph.phase_angle_degrees, attr[0], 0.02) << b.name << " " << date;
            EXPECT_NEAR(ph.illuminated_fraction, attr[1], 1e-4) << b.name << " " << date;
            EXPECT_NEAR(std::fabs(ph.elongation_degrees), attr[2], 0.02) << b.name << " " << date;
            const bool giant = b.ipl >= SE_JUPITER && b.ipl <= SE_NEPTUNE;
            if (!giant) {
                EXPECT_NEAR(ph.angular_diameter_arcsec / (attr[3] * 3600.0), 1.0, 5e-3)
                    << b.name << " " << date;
            }
        }
    }
    swe_close();
    velkar_physical sun = physical_at(al, e, "Sun", "2026-07-06T00:00:00Z");  // near aphelion
    EXPECT_NEAR(sun.magnitude, -26.74 + 5.0 * std::log10(1.0167), 1e-3);
    EXPECT_NEAR(sun.angular_diameter_arcsec, 1887.6, 1.0);  // 31' 27.6" at aphelion
    EXPECT_TRUE(std::isnan(sun.phase_angle_degrees) && std::isnan(sun.elongation_degrees));
    velkar_physical vega = physical_at(al, e, "Vega", "2026-07-06T00:00:00Z", nullptr, 0.03);
    EXPECT_EQ(vega.magnitude, 0.03);
    EXPECT_TRUE(std::isnan(vega.phase_angle_degrees) && std::isnan(vega.angular_diameter_arcsec));
    EXPECT_GT(std::fabs(vega.elongation_degrees), 0.0);
}
#endif

// The elongation's sign says the side: the evening planet east of the Sun,
// the morning one west.  Venus was at greatest eastern elongation (46.0
// degrees) on 2020-03-24 and western (45.8) on 2020-08-13.  The Moon's
// diameter from a site where it stands high exceeds the geocentric one by
// the ratio of the distances (about 1.6% at the zenith).
TEST(AlmanacPhysical, ElongationSidesAndTheMoonSeenFromASite) {
    Almanac al;
    Ephemeris e;
    EXPECT_NEAR(physical_at(al, e, "Venus", "2020-03-24T22:00:00Z").elongation_degrees, 46.08,
                0.05);
    EXPECT_NEAR(physical_at(al, e, "Venus", "2020-08-13T00:00:00Z").elongation_degrees, -45.79,
                0.05);
    // 2024-04-23 23:49 UTC: the full Moon stands opposite the Sun (over
    // 177 W), near longitude 3 E at about 13 S.
    const site_info under{-13.0, 3.0, 0.0, 10.0, 1010.0}, opposite{13.0, -177.0, 0.0, 10.0, 1010.0};
    const double geo = physical_at(al, e, "Moon", "2024-04-23T23:49:00Z").angular_diameter_arcsec;
    const double up =
        physical_at(al, e, "Moon", "2024-04-23T23:49:00Z", &under).angular_diameter_arcsec;
    const double down =
        physical_at(al, e, "Moon", "2024-04-23T23:49:00Z", &opposite).angular_diameter_arcsec;
    EXPECT_NEAR(up / geo, 1.0166, 0.002);
    EXPECT_LT(down, geo);
    velkar_physical out;
    char msg[128];
    EXPECT_EQ(velkar_almanac_physical(nullptr, nullptr, nullptr, NAN, nullptr, nullptr, &out, msg,
                                      sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_TRUE(std::isnan(out.magnitude));
}

// Date text: the scanner under long and hostile text, the years accepted,
// every printed date checked against ERFA's calendar, and clock times of
// real time zones across their daylight-saving changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "velkar_almanac.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

struct Almanac {
    velkar_almanac *a = nullptr;
    Almanac() {
        char msg[512];
        EXPECT_EQ(velkar_almanac_open("", "", &a, msg, sizeof msg), 0) << msg;
    }
    ~Almanac() { velkar_almanac_close(a); }
};

// The status of parsing text, with its Julian date and message.
struct Parsed {
    int rc, scale;
    double jd;
    std::string msg;
};
Parsed parse(const velkar_almanac *a, const std::string &text, const char *zone = "UTC") {
    Parsed p{0, -1, NAN, ""};
    char msg[1024];
    p.rc =
        velkar_almanac_parse_date_in_zone(a, text.c_str(), zone, &p.scale, &p.jd, msg, sizeof msg);
    p.msg = msg;
    return p;
}

std::string utc(const velkar_almanac *a, double jd, int decimals = 0) {
    char buf[64];
    EXPECT_EQ(velkar_almanac_format_utc(a, jd, decimals, buf, sizeof buf), 0) << jd;
    return buf;
}

TEST(DateText, LongTextIsRefusedBeforeItIsRead) {
    Almanac al;
    // A fraction of tens of thousands of digits, or blanks before Z, once
    // overflowed the stack of a backtracking matcher.
    const std::string big(50000, '0');
    for (const std::string &text :
         {"2026-01-01T00:00:00." + big + "Z", "2026-01-01T00:00:00" + std::string(30000, ' ') + "Z",
          big + "-01-01", "jd:" + big, std::string(65, ' '),
          "2026-01-01T00:00:00." + std::string(44, '0') + "Z"}) {
        const Parsed p = parse(al.a, text);
        EXPECT_EQ(p.rc, VELKAR_ALMANAC_E_ARGUMENT) << text.size();
        EXPECT_NE(p.msg.find("more than the 64"), std::string::npos) << p.msg;
        EXPECT_LT(p.msg.size(), 600u);
    }
    // 64 characters is still a date.
    const Parsed p = parse(al.a, "2026-01-01T00:00:00." + std::string(43, '0') + "Z");
    EXPECT_EQ(p.rc, 0) << p.msg;
    EXPECT_EQ(p.jd, 2461041.5);
}

TEST(DateText, FormsNearTheAcceptedOnesAreRefused) {
    Almanac al;
    for (const char *bad : {"2026-1-01",
                            "2026-01-1",
                            "202-01-01",
                            "2026-01-01T",
                            "2026-01-01T1:00",
                            "2026-01-01T10",
                            "2026-01-01T10:00:",
                            "2026-01-01T10:00:00.",
                            "2026-01-01T10:00:00..5",
                            "2026-01-01T10:00+011",
                            "2026-01-01T10:00+1",
                            "2026-01-01T10:00Zjunk",
                            "2026-01-01T10:00 Z Z",
                            "--2026-01-01",
                            "+-2026-01-01",
                            "2026-01-01T10:00:00.5.5",
                            "1234567-01-01",
                            "2026-00-10",
                            "2026-02-29",
                            "2024-02-30",
                            "1900-02-29"}) {
        const Parsed p = parse(al.a, bad);
        EXPECT_EQ(p.rc, VELKAR_ALMANAC_E_ARGUMENT) << bad;
        EXPECT_NE(p.msg.find("accepted"), std::string::npos) << bad << ": " << p.msg;
    }
    struct Ok {
        const char *text;
        double jd;
    } ok[] = {{"2026-12-20T21:00:00.25Z", 2461395.375 + 0.25 / 86400},
              {"2026-12-20T21:00   Z", 2461395.375},
              {"2026-12-20 22:00+0100", 2461395.375},
              {"2026-12-20T21:00UTC", 2461395.375},
              {"+2026-12-20T21:00z", 2461395.375},
              {"2000-02-29", 2451603.5}};
    for (const Ok &c : ok) {
        const Parsed p = parse(al.a, c.text);
        ASSERT_EQ(p.rc, 0) << c.text << ": " << p.msg;
        EXPECT_NEAR(p.jd, c.jd, 1e-9) << c.text;
    }
}

TEST(DateText, YearsOutsideTheCalendarRangeNameIt) {
    Almanac al;
    for (const char *bad : {"40000-01-01", "-5000-01-01", "-5904-02-14", "10000-01-01",
                            "-4713-12-31T12:00Z", "099999-01-01"}) {
        const Parsed p = parse(al.a, bad);
        EXPECT_EQ(p.rc, VELKAR_ALMANAC_E_ARGUMENT) << bad;
        EXPECT_NE(p.msg.find("-4712 to 9999"), std::string::npos) << bad << ": " << p.msg;
    }
    // The ends themselves, printed back as they were read.
    EXPECT_EQ(utc(al.a, parse(al.a, "-4712-01-01").jd), "-4712-01-01T00:00:00Z");
    EXPECT_EQ(utc(al.a, parse(al.a, "9999-12-31T23:59:59Z").jd), "9999-12-31T23:59:59Z");
    EXPECT_EQ(utc(al.a, parse(al.a, "0000-03-01").jd), "0000-03-01T00:00:00Z");
    // The Julian-date forms reach beyond, and print in the expanded form.
    for (const char *bad : {"jd:-1", "jd:100000000.5", "tt:1e9", "jd:nan", "jd:inf"})
        EXPECT_EQ(parse(al.a, bad).rc, VELKAR_ALMANAC_E_ARGUMENT) << bad;
    EXPECT_EQ(utc(al.a, parse(al.a, "jd:100000000").jd), "+269078-08-07T12:00:00Z");
    EXPECT_EQ(utc(al.a, parse(al.a, "jd:0").jd), "-4713-11-24T12:00:00Z");
    EXPECT_EQ(utc(al.a, 1721058.5), "-0001-12-31T00:00:00Z");
    EXPECT_EQ(utc(al.a, 5373484.5), "+10000-01-01T00:00:00Z");
    char buf[64];
    EXPECT_EQ(velkar_almanac_format_utc(al.a, 2e9, 0, buf, sizeof buf), VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_format_jd(-1e9, 3, buf, sizeof buf), 0);
    EXPECT_EQ(velkar_almanac_format_jd(2451545.0, 3, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2000-01-01T12:00:00.000");
}

#ifdef VELKAR_HAVE_ERFA
// Every day of four spans (the first centuries of the Julian period, the
// Gregorian reform, the last centuries of four-digit years into the
// expanded ones, and the far future the Julian dates reach) printed and,
// where a calendar date may be given, read back, against ERFA's
// calendar, which is proleptic Gregorian too.
TEST(DateText, EveryDayOfFourSpansAgreesWithErfa) {
    Almanac al;
    const double spans[][2] = {
        {0.5, 146200.5}, {2268900.5, 2415100.5}, {5300000.5, 5446200.5}, {99900000.5, 100000000.5}};
    long days = 0;
    for (const auto &span : spans) {
        for (double jd = span[0]; jd <= span[1]; jd += 1.0, ++days) {
            int y, m, d;
            double fd;
            ASSERT_EQ(eraJd2cal(jd, 0.25, &y, &m, &d, &fd), 0) << jd;
            char want[64];
            if (y < 0)
                std::snprintf(want, sizeof want, "-%04d-%02d-%02dT06:00:00Z", -y, m, d);
            else if (y > 9999)
                std::snprintf(want, sizeof want, "+%d-%02d-%02dT06:00:00Z", y, m, d);
            else
                std::snprintf(want, sizeof want, "%04d-%02d-%02dT06:00:00Z", y, m, d);
            const std::string got = utc(al.a, jd + 0.25);
            ASSERT_EQ(got, want) << jd;
            if (y < -4712 || y > 9999) continue;
            double djm0, djm;
            ASSERT_EQ(eraCal2jd(y, m, d, &djm0, &djm), 0);
            const Parsed p = parse(al.a, got.substr(0, got.find('T')));
            ASSERT_EQ(p.rc, 0) << got << ": " << p.msg;
            ASSERT_EQ(p.jd, djm0 + djm) << got;
        }
    }
    EXPECT_GT(days, 500000);
}
#endif

// The offset in hours of a zone at a UTC date text.
double offset_at(const velkar_almanac *a, const char *zone, const char *when) {
    double h = NAN;
    char msg[512];
    EXPECT_EQ(velkar_almanac_zone_offset_at(zone, parse(a, when).jd, &h, msg, sizeof msg), 0)
        << zone << ": " << msg;
    return h;
}

TEST(TimeZones, OffsetsOnEachSideOfDaylightSavingChanges) {
    Almanac al;
    // Europe changes at 01:00 UTC on the last Sundays of March and
    // October; Chile at 03:00 and 04:00 UTC (24:00 local) in April and
    // September, southern summer being daylight time.
    struct Case {
        const char *zone, *when;
        double hours;
    } cases[] = {{"Europe/Oslo", "2026-03-29T00:59:59Z", 1},
                 {"Europe/Oslo", "2026-03-29T01:00:00Z", 2},
                 {"Europe/Oslo", "2026-10-25T00:59:59Z", 2},
                 {"Europe/Oslo", "2026-10-25T01:00:00Z", 1},
                 {"America/Santiago", "2026-04-05T02:59:59Z", -3},
                 {"America/Santiago", "2026-04-05T03:00:00Z", -4},
                 {"America/Santiago", "2026-09-06T03:59:59Z", -4},
                 {"America/Santiago", "2026-09-06T04:00:00Z", -3},
                 {"Pacific/Honolulu", "2026-07-01T00:00:00Z", -10},
                 {"Asia/Kolkata", "2026-07-01T00:00:00Z", 5.5},
                 {"UTC", "2026-07-01T00:00:00Z", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(offset_at(al.a, c.zone, c.when), c.hours) << c.zone << " " << c.when;
    char name[64], msg[512];
    double h;
    EXPECT_EQ(velkar_almanac_zone_offset_at("Mars/Olympus_Mons", 2461000.5, &h, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("unknown time zone 'Mars/Olympus_Mons'"), std::string::npos);
    EXPECT_NE(std::string(msg).find("Europe/Oslo"), std::string::npos) << msg;
    // "local" is the environment's TZ.
    const char *old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", ":Asia/Tokyo", 1);
    ASSERT_EQ(velkar_almanac_zone_name("local", name, sizeof name, msg, sizeof msg), 0) << msg;
    EXPECT_STREQ(name, "Asia/Tokyo");
    setenv("TZ", "Nowhere/Else", 1);
    EXPECT_EQ(velkar_almanac_zone_name("local", name, sizeof name, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("TZ='Nowhere/Else'"), std::string::npos) << msg;
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(TimeZones, NaiveClockTimesAreReadInTheZone) {
    Almanac al;
    struct Case {
        const char *text, *zone, *utc;
    } cases[] = {
        {"2026-12-21T22:00", "Europe/Oslo", "2026-12-21T21:00:00Z"},
        {"2026-12-21T22:00", "Asia/Tokyo", "2026-12-21T13:00:00Z"},
        {"2026-12-21T22:00", "America/Santiago", "2026-12-22T01:00:00Z"},
        {"2026-06-21T22:00", "Europe/Oslo", "2026-06-21T20:00:00Z"},
        {"2026-12-21", "Europe/Oslo", "2026-12-20T23:00:00Z"},
        // The hour repeated in October: the earlier of the two instants.
        {"2026-10-25T02:30", "Europe/Oslo", "2026-10-25T00:30:00Z"},
        // Chile skips midnight in September: the day begins at 01:00.
        {"2026-09-06", "America/Santiago", "2026-09-06T04:00:00Z"},
        // An offset, or a Julian date, is not moved by the zone.
        {"2026-12-21T22:00Z", "Europe/Oslo", "2026-12-21T22:00:00Z"},
        {"2026-12-21T22:00-05:00", "Europe/Oslo", "2026-12-22T03:00:00Z"},
        {"jd:2461396.5", "Asia/Tokyo", "2026-12-22T00:00:00Z"},
    };
    for (const Case &c : cases) {
        const Parsed p = parse(al.a, c.text, c.zone);
        ASSERT_EQ(p.rc, 0) << c.text << " " << c.zone << ": " << p.msg;
        EXPECT_EQ(utc(al.a, p.jd), c.utc) << c.text << " " << c.zone;
    }
    // The hour skipped in March does not exist.
    const Parsed gap = parse(al.a, "2026-03-29T02:30", "Europe/Oslo");
    EXPECT_EQ(gap.rc, VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(gap.msg.find("does not exist in Europe/Oslo"), std::string::npos) << gap.msg;
    // Printed in the zone's offset, a leap second in its own minute.
    char buf[64];
    ASSERT_EQ(velkar_almanac_format_offset(al.a, parse(al.a, "2016-12-31T23:59:60.5Z").jd, 1.0, 1,
                                           buf, sizeof buf),
              0);
    EXPECT_STREQ(buf, "2017-01-01T00:59:60.5+01:00");
    ASSERT_EQ(velkar_almanac_format_offset(al.a, parse(al.a, "2026-12-21T02:00Z").jd, -3.5, 0, buf,
                                           sizeof buf),
              0);
    EXPECT_STREQ(buf, "2026-12-20T22:30:00-03:30");
}

TEST(TimeZones, LocalDaysAndNightsFollowTheZone) {
    Almanac al;
    struct Case {
        const char *text, *zone;
        double start_hour;
        const char *from, *to;
    } cases[] = {
        {"2026-12-21", "Europe/Oslo", 0, "2026-12-20T23:00:00Z", "2026-12-21T23:00:00Z"},
        // 23 and 25 hours across the changes.
        {"2026-03-29", "Europe/Oslo", 0, "2026-03-28T23:00:00Z", "2026-03-29T22:00:00Z"},
        {"2026-10-25", "Europe/Oslo", 0, "2026-10-24T22:00:00Z", "2026-10-25T23:00:00Z"},
        {"2026-09-06", "America/Santiago", 0, "2026-09-06T04:00:00Z", "2026-09-07T03:00:00Z"},
        // A night, noon to noon; an instant names the night that holds it.
        {"2026-12-21", "America/Santiago", 12, "2026-12-21T15:00:00Z", "2026-12-22T15:00:00Z"},
        {"2026-12-22T03:00", "America/Santiago", 12, "2026-12-21T15:00:00Z",
         "2026-12-22T15:00:00Z"},
        {"2026-12-22T13:00Z", "America/Santiago", 12, "2026-12-21T15:00:00Z",
         "2026-12-22T15:00:00Z"},
    };
    for (const Case &c : cases) {
        double from = 0, to = 0;
        char msg[512];
        ASSERT_EQ(velkar_almanac_zone_day(al.a, c.text, c.zone, c.start_hour, nullptr, &from, &to,
                                          msg, sizeof msg),
                  0)
            << c.text << ": " << msg;
        EXPECT_EQ(utc(al.a, from), c.from) << c.text << " " << c.zone;
        EXPECT_EQ(utc(al.a, to), c.to) << c.text << " " << c.zone;
    }
    double from = -1, to = -1;
    char msg[512];
    for (double bad_hour : {-1.0, 24.0, double(NAN)})
        EXPECT_EQ(velkar_almanac_zone_day(al.a, "2026-12-21", "UTC", bad_hour, nullptr, &from, &to,
                                          msg, sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(
        velkar_almanac_zone_day(al.a, "2026-13-01", "UTC", 0, nullptr, &from, &to, msg, sizeof msg),
        VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("no such calendar day"), std::string::npos) << msg;
    EXPECT_EQ(from, -1);
}

}  // namespace

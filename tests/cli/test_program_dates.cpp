// The program's dates: refusals of hostile and out-of-range text, naive
// clock times read in --tz's zone, times printed in UTC and in the zone,
// and rise-set's local days and nights in real time zones, its several
// objects and catalog stars at once, and lower transits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using velkar::test::CliRun;

CliRun velkar(const std::string &args, const std::string &env = "") {
    return velkar::test::run_program(
        "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS " + env + " ", args,
        "/tmp/velkar_dates_" + std::to_string(getpid()));
}

nlohmann::json json_of(const std::string &args, const std::string &env = "") {
    CliRun r = velkar(args + " --format json", env);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return nlohmann::json::parse(r.out);
}

TEST(ProgramDates, HostileAndOutOfRangeDatesAreRefusedInWords) {
    // Once a stack overflow in every command.
    const std::string zeros(30000, '0');
    struct Bad {
        std::string args, expect;
    } bad[] = {
        {"time --date 2026-01-01T00:00:00." + zeros + "Z", "more than the 64"},
        {"sky --date '2026-01-01T00:00:00" + std::string(3000, ' ') + "Z'", "more than the 64"},
        {"planet mars --from 2026-01-01 --to 2026-01-01T00:00:00." + zeros + " --step 1d",
         "more than the 64"},
        {"time --date 40000-01-01", "-4712 to 9999"},
        {"time --date -5000-01-01", "-4712 to 9999"},
        {"time --tz Mars/Olympus_Mons", "unknown time zone 'Mars/Olympus_Mons'"},
        {"time --date 2026-03-29T02:30 --tz Europe/Oslo", "does not exist in Europe/Oslo"}};
    for (const Bad &b : bad) {
        CliRun r = velkar(b.args);
        EXPECT_EQ(r.status, 2) << b.args.substr(0, 60);
        EXPECT_NE(r.err.find(b.expect), std::string::npos) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 1000u);
        EXPECT_EQ(r.out, "");
    }
    // The help states the limit and the zone naive times are read in.
    const std::string help = velkar("time --help").out;
    EXPECT_NE(help.find("at most 64 characters"), std::string::npos);
    EXPECT_NE(help.find("--tz"), std::string::npos);
    // Julian dates reach beyond the calendar years, printed in full.
    EXPECT_EQ(json_of("time --date jd:100000000")["utc"], "+269078-08-07T12:00:00.000Z");
}

TEST(ProgramDates, NaiveTimesAreReadInTheZoneAndPrintedInBoth) {
    struct Case {
        std::string args, env, utc, local, zone;
        double offset;
    } cases[] = {
        {"time --date 2026-12-21T22:00", "", "2026-12-21T22:00:00.000Z",
         "2026-12-21T22:00:00.000+00:00", "UTC", 0},
        {"time --date 2026-12-21T22:00 --tz Asia/Tokyo", "", "2026-12-21T13:00:00.000Z",
         "2026-12-21T22:00:00.000+09:00", "Asia/Tokyo", 9},
        {"time --date 2026-12-21T22:00 --tz local", "TZ=Asia/Tokyo", "2026-12-21T13:00:00.000Z",
         "2026-12-21T22:00:00.000+09:00", "Asia/Tokyo", 9},
        // A named observatory brings its zone; --tz overrides it.
        {"time --date 2026-12-21T22:00 --site paranal", "", "2026-12-22T01:00:00.000Z",
         "2026-12-21T22:00:00.000-03:00", "America/Santiago", -3},
        {"time --date 2026-12-21T22:00 --site paranal --tz UTC", "", "2026-12-21T22:00:00.000Z",
         "2026-12-21T22:00:00.000+00:00", "UTC", 0},
        // Each side of Oslo's changes; the October hour taken at its first.
        {"time --date 2026-03-29T01:59:59 --tz Europe/Oslo", "", "2026-03-29T00:59:59.000Z",
         "2026-03-29T01:59:59.000+01:00", "Europe/Oslo", 1},
        {"time --date 2026-03-29T03:00 --tz Europe/Oslo", "", "2026-03-29T01:00:00.000Z",
         "2026-03-29T03:00:00.000+02:00", "Europe/Oslo", 2},
        {"time --date 2026-10-25T02:30 --tz Europe/Oslo", "", "2026-10-25T00:30:00.000Z",
         "2026-10-25T02:30:00.000+02:00", "Europe/Oslo", 2},
        {"time --date 2026-10-25T01:30Z --tz Europe/Oslo", "", "2026-10-25T01:30:00.000Z",
         "2026-10-25T02:30:00.000+01:00", "Europe/Oslo", 1},
        // Santiago leaves daylight saving at 24:00 on 2026-04-04.
        {"time --date 2026-04-04T23:30 --tz America/Santiago", "", "2026-04-05T02:30:00.000Z",
         "2026-04-04T23:30:00.000-03:00", "America/Santiago", -3},
        {"time --date 2026-04-05T12:00 --tz America/Santiago", "", "2026-04-05T16:00:00.000Z",
         "2026-04-05T12:00:00.000-04:00", "America/Santiago", -4},
    };
    for (const Case &c : cases) {
        nlohmann::json j = json_of(c.args, c.env);
        EXPECT_EQ(j["utc"], c.utc) << c.args;
        EXPECT_EQ(j["local"], c.local) << c.args;
        EXPECT_EQ(j["time_zone"], c.zone) << c.args;
        EXPECT_EQ(j["utc_offset_hours"], c.offset) << c.args;
    }
    // The places' JSON carries the same, and a site by coordinates keeps
    // UTC and says so.
    nlohmann::json p = json_of("planet mars --date 2026-12-21T22:00 --site mauna-kea");
    EXPECT_EQ(p["date"]["time_zone"], "Pacific/Honolulu");
    EXPECT_EQ(p["date"]["utc"], "2026-12-22T08:00:00.000Z");
    CliRun r = velkar("sky --date 2026-12-21T22:00 --site 59.91,10.75");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Time zone UTC"), std::string::npos);
    EXPECT_NE(r.err.find("times are UTC"), std::string::npos) << r.err;
    EXPECT_NE(velkar("sky --date 2026-12-21T22:00 --site greenwich")
                  .out.find("Local 2026-12-21T22:00:00+00:00 (Europe/London)"),
              std::string::npos);
}

// The events of a rise-set run, as (event, local date, local time).
struct Event {
    std::string event, date, local;
};
std::vector<Event> events(const std::string &args) {
    std::vector<Event> out;
    const nlohmann::json j = json_of(args);
    for (const auto &e : j["events"]) out.push_back({e["event"], e["date"], e["local"]});
    return out;
}

TEST(ProgramDates, RiseSetDaysAndNightsRunInTheZone) {
    // Tromso keeps UTC+2 in June, and the Sun is up all of 2026-06-21
    // there: the whole-day event carries that local date.
    const std::string tromso = "rise-set sun --site 69.6492,18.9553 --tz Europe/Oslo";
    std::vector<Event> june = events(tromso + " --date 2026-06-21");
    ASSERT_FALSE(june.empty());
    EXPECT_EQ(june[0].event, "always_up");
    EXPECT_EQ(june[0].date, "2026-06-21");
    EXPECT_EQ(june[0].local, "2026-06-21T00:00:00+02:00");
    CliRun text = velkar(tromso + " --date 2026-06-21");
    EXPECT_NE(text.out.find("always up  (whole day)           2026-06-21"), std::string::npos)
        << text.out;
    // A December night there: the Sun never rises, and the twilights of
    // the afternoon and the morning after come in one run.
    std::vector<Event> dec = events(tromso + " --date 2026-12-21 --night");
    ASSERT_GE(dec.size(), 7u);
    EXPECT_EQ(dec[0].event, "never_rises");
    EXPECT_EQ(dec[0].date, "2026-12-21");
    EXPECT_EQ(dec[0].local, "2026-12-21T12:00:00+01:00");
    EXPECT_EQ(dec[1].event, "civil_dusk");
    EXPECT_EQ(dec[6].event, "civil_dawn");
    EXPECT_EQ(dec[6].date, "2026-12-21");  // the night it ends
    EXPECT_EQ(dec[6].local.substr(0, 10), "2026-12-22");
    // Paranal's night, in Chile's summer time (UTC-3, not longitude / 15):
    // the Sun sets, the twilights deepen and lift, and it rises, all after
    // local noon and before the next.
    std::vector<Event> night = events("rise-set sun --site paranal --date 2026-12-21 --night");
    std::vector<std::string> kinds;
    for (const Event &e : night) {
        kinds.push_back(e.event);
        EXPECT_EQ(e.local.substr(19), "-03:00") << e.local;
        EXPECT_TRUE(e.local >= "2026-12-21T12:00" && e.local < "2026-12-22T12:00") << e.local;
    }
    const std::vector<std::string> want = {
        "transit",           "set",           "civil_dusk", "nautical_dusk", "astronomical_dusk",
        "astronomical_dawn", "nautical_dawn", "civil_dawn", "rise"};
    EXPECT_EQ(kinds, want);
    // Days across Oslo's March change: each day begins at its own midnight
    // and the risings move from +01:00 to +02:00.
    std::vector<Event> march = events(
        "rise-set sun --site 59.91,10.75 --tz Europe/Oslo --from 2026-03-28 --to 2026-03-30 "
        "--no-twilight");
    std::vector<std::string> rises;
    for (const Event &e : march)
        if (e.event == "rise") rises.push_back(e.local.substr(0, 10) + e.local.substr(19));
    EXPECT_EQ(rises, (std::vector<std::string>{"2026-03-28+01:00", "2026-03-29+02:00",
                                               "2026-03-30+02:00"}));
    // --utc-offset stays as a fixed clock.
    nlohmann::json fixed = json_of("rise-set sun --site paranal --date 2026-12-21 --utc-offset -5");
    EXPECT_EQ(fixed["time_zone"], "UTC-5");
    EXPECT_EQ(fixed["events"][0]["local"].get<std::string>().substr(19), "-05:00");
}

// The events of a JSON rise-set run with each one's object and instant.
struct ObjectEvent {
    std::string object, event;
    double jd, alt, az;
};
std::vector<ObjectEvent> object_events(const std::string &args) {
    std::vector<ObjectEvent> out;
    const nlohmann::json j = json_of(args);
    for (const auto &e : j["events"])
        out.push_back({e["object"], e["event"], e["jd_utc"],
                       e["altitude_degrees"].is_null() ? 0.0 : e["altitude_degrees"].get<double>(),
                       e["azimuth_degrees"].is_null() ? 0.0 : e["azimuth_degrees"].get<double>()});
    return out;
}

TEST(ProgramDates, RiseSetMergesObjectsAndTakesCatalogStars) {
    // Several objects over two days: each day's events in time order, and
    // each object's events those of a run for it alone.
    const std::string where = " --site greenwich --from 2026-12-21 --to 2026-12-22 --no-twilight";
    std::vector<ObjectEvent> all = object_events("rise-set Sun Moon Mars" + where);
    for (size_t k = 1; k < all.size(); ++k) EXPECT_LE(all[k - 1].jd, all[k].jd) << k;
    for (const char *name : {"Sun", "Moon", "Mars"}) {
        std::vector<ObjectEvent> alone = object_events(std::string("rise-set ") + name + where);
        std::vector<ObjectEvent> mine;
        for (const ObjectEvent &e : all)
            if (e.object == name) mine.push_back(e);
        ASSERT_EQ(mine.size(), alone.size()) << name;
        ASSERT_GE(alone.size(), 5u) << name;  // two days of rise, transit, set
        for (size_t k = 0; k < alone.size(); ++k) {
            EXPECT_EQ(mine[k].event, alone[k].event);
            EXPECT_EQ(mine[k].jd, alone[k].jd);
        }
    }
    CliRun csv = velkar("rise-set Sun Vega --site greenwich --date 2026-12-21 --format csv");
    EXPECT_NE(csv.out.find("\nVega,transit,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\nSun,civil_dawn,"), std::string::npos) << csv.out;

    // A star given by the built-in Vega's catalog values (degrees, mas/yr,
    // mas, km/s) rises, transits and sets with it, and is named "star".
    const std::string vega_values =
        "--ra 279.234734792 --dec 38.783688944 --pmra 200.94 --pmdec 286.23 --parallax 130.23 "
        "--rv -20.6 --epoch 2000";
    std::vector<ObjectEvent> both =
        object_events("rise-set Vega " + vega_values + " --site paranal --date 2026-06-21");
    std::vector<ObjectEvent> builtin, given;
    for (const ObjectEvent &e : both) (e.object == "Vega" ? builtin : given).push_back(e);
    ASSERT_EQ(builtin.size(), 3u);
    ASSERT_EQ(given.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(given[k].object, "star");
        EXPECT_EQ(given[k].event, builtin[k].event);
        EXPECT_NEAR(given[k].jd, builtin[k].jd, 0.5 / 86400.0);
    }

    // What is missing or half given is refused in words.
    struct Bad {
        std::string args, expect;
    } bad[] = {{"rise-set --site greenwich", "needs a NAME"},
               {"rise-set --ra 10 --site greenwich", "--dec"},
               {"rise-set --pmra 5 --site greenwich", "--ra DEG and --dec DEG"},
               {"rise-set Sun Nonesuch --site greenwich", "unknown object"}};
    for (const Bad &b : bad) {
        CliRun r = velkar(b.args);
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.err.find(b.expect), std::string::npos) << b.args << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(ProgramDates, LowerTransitsOfCircumpolarStarsAtTromso) {
    // At latitude 69.65 a star north of declination +20.35 never sets: it
    // crosses the meridian below the pole half a sidereal day (11 h 58 min)
    // after its upper transit, due north, at altitude phi - (90 - delta).
    const double lat = 69.6492;
    struct Star {
        const char *name;
        double dec;  // J2000.0, degrees
    } stars[] = {{"Vega", 38.783688944}, {"Capella", 45.997991472}, {"Deneb", 45.280338806}};
    for (const Star &st : stars) {
        std::vector<ObjectEvent> ev =
            object_events(std::string("rise-set ") + st.name +
                          " --site 69.6492,18.9553 --from 2026-12-21 --to 2026-12-22 --lower");
        const ObjectEvent *upper = nullptr, *lower = nullptr;
        for (const ObjectEvent &e : ev) {
            EXPECT_NE(e.event, "rise") << st.name;
            if (e.event == "transit" && !upper) upper = &e;
            if (e.event == "lower_transit" && upper && !lower) lower = &e;
        }
        ASSERT_TRUE(upper && lower) << st.name;
        const double half_day_minutes = (lower->jd - upper->jd) * 1440.0;
        EXPECT_NEAR(half_day_minutes, 718.0, 3.0) << st.name;
        // Against the J2000.0 declination (precession since moves it by
        // less than a quarter degree), and tightly against the apparent
        // declination the upper transit shows: 90 - phi + delta there.
        EXPECT_NEAR(lower->alt, lat - (90.0 - st.dec), 0.25) << st.name;
        EXPECT_NEAR(lower->alt, upper->alt + 2.0 * lat - 180.0, 0.02) << st.name;
        EXPECT_LT(std::min(lower->az, 360.0 - lower->az), 0.01) << st.name;
    }
    // Without --lower, no lower transits.
    for (const ObjectEvent &e :
         object_events("rise-set Vega --site 69.6492,18.9553 --date 2026-12-21"))
        EXPECT_NE(e.event, "lower_transit");
}

}  // namespace

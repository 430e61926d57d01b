// The velkar program end to end: places against the library called
// directly, published time-scale values, a fixed text table, the bad-input
// messages and exit statuses, and batch order on a large catalog.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

using velkar::test::CliRun;
using velkar::test::read_all;

std::string tmp(const std::string &tag) {
    return "/tmp/velkar_prog_" + std::to_string(getpid()) + "_" + tag;
}

CliRun velkar(const std::string &args) {
    return velkar::test::run_program(
        "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS ", args, tmp("run"));
}

nlohmann::json json_of(const std::string &args) {
    CliRun r = velkar(args + " --format json");
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return nlohmann::json::parse(r.out);
}

// A batch output row without a site: id, right ascension (12 decimals),
// declination (11), model.
std::string fmt_row(const std::string &id, double ra, double dec, const std::string &model) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s,%.12f,%.11f,%s", id.c_str(), ra, dec, model.c_str());
    return buf;
}

struct Direct {
    velkar_ephem *eph = nullptr;
    std::unique_ptr<JPLEphemType> image{new JPLEphemType};
    Direct() {
        char msg[512];
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
    }
    ~Direct() {
        setJPLPtr(nullptr);
        velkar_ephem_close(eph);
    }
    void at(double tdb) {
        char msg[512];
        ASSERT_EQ(velkar_ephem_use_date(eph, tdb, image.get(), msg, sizeof msg), 0) << msg;
    }
};

// The library's model choice, set for a direct call and put back to the
// library's own default afterwards (it is process-wide).
struct ModelChoice {
    explicit ModelChoice(const nlohmann::json &doc) {
        const std::string m = doc["model"];
        EXPECT_TRUE(m == "iau2006" || m == "iau1980") << m;
        velkar_set_model(m == "iau1980" ? VELKAR_MODEL_IAU1980 : VELKAR_MODEL_IAU2006);
        // The program applies the Earth orientation data's dX, dY under iau2006.
        velkar_cel_pole_2006(doc["date"]["celestial_pole_dx_arcsec"].get<double>(),
                             doc["date"]["celestial_pole_dy_arcsec"].get<double>());
    }
    ~ModelChoice() {
        velkar_cel_pole_2006(0.0, 0.0);
        velkar_set_model(VELKAR_MODEL_IAU1980);
    }
};

// The part of the TT date that jd_tt drops, which the program passes to
// the two-part places under iau2006: for a date given in UTC, the UTC date
// (whole minutes here, so exact in the double jd_utc) plus TT - UTC
// (TT - UT1 plus UT1 - UTC), less jd_tt; 0 for a date given in TT or under
// iau1980.
double tt_rest(const nlohmann::json &doc, bool utc_given) {
    const nlohmann::json &d = doc["date"];
    if (!utc_given || doc["model"] != "iau2006") return 0.0;
    const double tt_minus_utc =
        d["delta_t_seconds"].get<double>() + d["ut1_minus_utc_seconds"].get<double>();
    return (d["jd_utc"].get<double>() - d["jd_tt"].get<double>()) + tt_minus_utc / 86400.0;
}

// Angle between two places, milliarcseconds.
double separation_mas(double ra1, double dec1, double ra2, double dec2) {
    const double d2r = M_PI / 180.0;
    double a1 = ra1 * 15 * d2r, a2 = ra2 * 15 * d2r, d1 = dec1 * d2r, d2 = dec2 * d2r;
    double x = std::cos(d1) * std::cos(a1) - std::cos(d2) * std::cos(a2);
    double y = std::cos(d1) * std::sin(a1) - std::cos(d2) * std::sin(a2);
    double z = std::sin(d1) - std::sin(d2);
    return 2 * std::asin(0.5 * std::sqrt(x * x + y * y + z * z)) / d2r * 3.6e6;
}

TEST(VelkarProgram, JsonPlacesAgreeWithTheLibrary) {
    Direct d;
    body earth;
    set_body(0, 3, "Earth", &earth);
    struct Case {
        const char *args;
        short number;  // 0: Sirius
    } cases[] = {{"planet mars --date tt:2451545.0", 4},
                 {"planet MOON --date 2026-12-20T21:00:00Z", 11},
                 {"planet Sun --date 1975-03-01T06:30:00+02:00", 10},
                 {"star Sirius --date 2040-01-01", 0},
                 {"planet mars --date 2016-04-02T12:00:00Z", 4}};  // inside the data: real dX, dY
    for (const Case &c : cases) {
        for (const char *model : {"", " --model iau2006", " --model iau1980"}) {
            const std::string args = std::string(c.args) + model;
            nlohmann::json j = json_of(args);
            EXPECT_EQ(j["model"], *model && std::string(model).find("1980") != std::string::npos
                                      ? "iau1980"
                                      : "iau2006")
                << args;
            double tt = j["date"]["jd_tt"], tdb = j["date"]["jd_tdb"];
            d.at(tdb);
            const nlohmann::json &o = j["objects"][0];
            EXPECT_EQ(o["place"], "apparent");
            double ra, dec, dis = 0;
            ModelChoice choice(j);
            // The library's two-part place at the instant's two parts.
            const double low = tt_rest(j, std::string(c.args).find("tt:") == std::string::npos);
            if (c.number) {
                body b;
                set_body(0, c.number, "x", &b);
                ASSERT_EQ(velkar_planet_place_2part(VELKAR_APPARENT, tt, low, &b, &earth, 0.0,
                                                    nullptr, &ra, &dec, &dis),
                          0);
            } else {
                velkar_object obj;
                velkar_almanac_object_by_name("Sirius", &obj, nullptr, 0);
                ASSERT_EQ(velkar_star_place_2part(VELKAR_APPARENT, tt, low, &earth, 0.0, nullptr,
                                                  &obj.star, &ra, &dec),
                          0);
            }
            EXPECT_DOUBLE_EQ(o["ra_hours"].get<double>(), ra) << args;
            EXPECT_DOUBLE_EQ(o["dec_degrees"].get<double>(), dec) << args;
            if (c.number)
                EXPECT_DOUBLE_EQ(o["distance_au"].get<double>(), dis) << args;
            else
                EXPECT_TRUE(o["distance_au"].is_null()) << args;  // a star has no distance to give
        }
    }
    // With a site and given Earth orientation: the topocentric place and
    // the horizon coordinates of equ2hor, under each model.
    for (const char *model : {"iau2006", "iau1980"}) {
        nlohmann::json j = json_of(
            std::string(
                "planet jupiter --date 2021-08-20T22:00:00Z --site 40,-105,1600 --dut1 -0.1 "
                "--pole 0.2,0.3 --place topocentric --refraction none --model ") +
            model);
        EXPECT_EQ(j["model"], model);
        double tt = j["date"]["jd_tt"], tdb = j["date"]["jd_tdb"];
        EXPECT_DOUBLE_EQ(j["date"]["ut1_minus_utc_seconds"].get<double>(), -0.1);
        d.at(tdb);
        ModelChoice choice(j);
        site_info s = {40, -105, 1600, 10, 1010};
        body jup;
        set_body(0, 5, "Jupiter", &jup);
        double dt = j["date"]["delta_t_seconds"], ra, dec, dis, zd, az, rar, decr;
        // Under iau2006 the pole given moves the site as well.
        const double low = tt_rest(j, true);
        velkar_polar_motion_2006(0.2, 0.3);
        ASSERT_EQ(velkar_planet_place_2part(VELKAR_TOPOCENTRIC, tt, low, &jup, &earth, dt, &s, &ra,
                                            &dec, &dis),
                  0);
        velkar_polar_motion_2006(0.0, 0.0);
        velkar_equ2hor_2part(tt, low, dt, 0.2, 0.3, &s, ra, dec, 0, &zd, &az, &rar, &decr);
        const nlohmann::json &o = j["objects"][0];
        EXPECT_DOUBLE_EQ(o["ra_hours"].get<double>(), ra) << model;
        EXPECT_DOUBLE_EQ(o["azimuth_degrees"].get<double>(), az) << model;
        EXPECT_DOUBLE_EQ(o["zenith_distance_degrees"].get<double>(), zd) << model;
        EXPECT_DOUBLE_EQ(o["altitude_degrees"].get<double>(), 90.0 - zd) << model;
        EXPECT_EQ(o["above_horizon"].get<bool>(), zd < 90.0);
        EXPECT_TRUE(j["site"].is_object());
    }
    // A range: one object per instant, each with its TT date.
    nlohmann::json r = json_of("planet venus --from 2024-01-01 --to 2024-01-02 --step 6h");
    ASSERT_EQ(r["objects"].size(), 5u);
    EXPECT_NEAR(r["objects"][4]["jd_tt"].get<double>() - r["objects"][0]["jd_tt"].get<double>(),
                1.0, 1e-9);
    EXPECT_EQ(r["model"], "iau2006");
}

// The Moon seen from a site: the program's horizon coordinates against
// the library's two-part place and equ2hor taken at the UTC date plus
// TT - UTC (69.184 s since 2017), the split ERFA's functions take.  A
// Julian date of the years 1030 to 6771 is a multiple of 2^-31 day (the
// double's step there), so the rest jd_tt drops is what TT - UTC holds
// beyond that step: the same 12 microseconds at every date since 2017,
// over which the one-double place and equ2hor turn the horizon by 0.2 mas.
TEST(VelkarProgram, HorizonKeepsTheDatesLowPart) {
    const double tt_minus_utc = 69.184 / 86400.0, day = 2461394.5;  // 2026-12-20
    const double rest = std::fabs((day - (day + tt_minus_utc)) + tt_minus_utc);
    ASSERT_GT(rest, 1.3e-10);
    const char *when = "2026-12-20T00:00:00Z";
    nlohmann::json j = json_of(std::string("planet moon --date ") + when +
                               " --site 40,-105,1600 --dut1 -0.1 --pole 0.2,0.3 --place "
                               "topocentric --refraction none --model iau2006");
    const double utc = j["date"]["jd_utc"], tt = j["date"]["jd_tt"],
                 dt = j["date"]["delta_t_seconds"];
    ASSERT_EQ(utc, day);
    Direct d;
    d.at(j["date"]["jd_tdb"].get<double>());
    ModelChoice choice(j);
    const site_info s = {40, -105, 1600, 10, 1010};
    body earth, moon;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 11, "Moon", &moon);
    // Zenith distance and azimuth by the two-part functions (two_part) or
    // the one-double ones.
    auto horizon = [&](bool two_part, double &zd, double &az) {
        double ra, dec, dis, rar, decr;
        velkar_polar_motion_2006(0.2, 0.3);
        const short st = two_part
                             ? velkar_planet_place_2part(VELKAR_TOPOCENTRIC, utc, tt_minus_utc,
                                                         &moon, &earth, dt, &s, &ra, &dec, &dis)
                             : topo_planet(tt, &moon, &earth, dt, &s, &ra, &dec, &dis);
        velkar_polar_motion_2006(0.0, 0.0);
        ASSERT_EQ(st, 0);
        if (two_part)
            velkar_equ2hor_2part(utc, tt_minus_utc, dt, 0.2, 0.3, &s, ra, dec, 0, &zd, &az, &rar,
                                 &decr);
        else
            equ2hor(tt, dt, 0.2, 0.3, &s, ra, dec, 0, &zd, &az, &rar, &decr);
    };
    double zd2, az2, zd1, az1;
    horizon(true, zd2, az2);
    horizon(false, zd1, az1);
    const nlohmann::json &o = j["objects"][0];
    const double zd = o["zenith_distance_degrees"], az = o["azimuth_degrees"];
    // Azimuth and altitude taken as right ascension (hours) and declination.
    const double gain = separation_mas(az / 15.0, 90.0 - zd, az2 / 15.0, 90.0 - zd2),
                 loss = separation_mas(az / 15.0, 90.0 - zd, az1 / 15.0, 90.0 - zd1);
    EXPECT_LT(gain, 0.001) << when;  // 1 microarcsecond
    EXPECT_GT(loss, 0.1) << when;
}

TEST(VelkarProgram, ModelsDifferByTheirRotations) {
    // The two models place Mars tens of milliarcseconds apart (frame bias,
    // precession and nutation together); the difference is the rotation
    // from the classic frame of date to the modern one, as ERFA gives the
    // two matrices (eraPnm80, eraPnm06a), to within the data's dX, dY and
    // the aberration's share (well under 1 mas).
    const std::string date = "2026-12-20T21:00:00Z";
    nlohmann::json m = json_of("planet mars --date " + date + " --model iau2006");
    nlohmann::json c = json_of("planet mars --date " + date + " --model iau1980");
    const nlohmann::json &om = m["objects"][0], &oc = c["objects"][0];
    double sep =
        separation_mas(om["ra_hours"], om["dec_degrees"], oc["ra_hours"], oc["dec_degrees"]);
    EXPECT_GT(sep, 40.0);
    EXPECT_LT(sep, 100.0);
    // Sirius too, by a similar amount (the rotation does not depend on the object).
    nlohmann::json sm = json_of("star Sirius --date " + date);
    nlohmann::json sc = json_of("star Sirius --date " + date + " --model iau1980");
    double ssep = separation_mas(sm["objects"][0]["ra_hours"], sm["objects"][0]["dec_degrees"],
                                 sc["objects"][0]["ra_hours"], sc["objects"][0]["dec_degrees"]);
    EXPECT_GT(ssep, 20.0);
    EXPECT_LT(ssep, 100.0);
#ifdef VELKAR_HAVE_ERFA
    double tt = m["date"]["jd_tt"];
    double r80[3][3], r06[3][3], u[3], v[3], w[3];
    eraPnm80(2400000.5, tt - 2400000.5, r80);
    eraPnm06a(2400000.5, tt - 2400000.5, r06);
    eraS2c(oc["ra_hours"].get<double>() * M_PI / 12, oc["dec_degrees"].get<double>() * M_PI / 180,
           u);
    eraTrxp(r80, u, v);  // back to the ephemeris frame
    eraRxp(r06, v, w);   // on to the modern equator and equinox of date
    double ra, dec;
    eraC2s(w, &ra, &dec);
    EXPECT_LT(
        separation_mas(eraAnp(ra) * 12 / M_PI, dec * 180 / M_PI, om["ra_hours"], om["dec_degrees"]),
        1.0);
#endif
    // Text and CSV name the model too.
    EXPECT_NE(velkar("planet mars --date " + date).out.find("Model iau2006"), std::string::npos);
    EXPECT_NE(velkar("planet mars --model iau1980 --date " + date + " --format csv")
                  .out.find(",apparent,iau1980,"),
              std::string::npos);
    // mean inverts the apparent place of the same model: a star without
    // space motion comes back to its catalog place.
    for (const char *model : {"iau2006", "iau1980"}) {
        nlohmann::json ap = json_of(
            std::string("star --ra 101.287155333 --dec -16.716115861 --date 2026-01-01 --model ") +
            model);
        char args[200];
        std::snprintf(args, sizeof args, "mean --ra %.15f --dec %.15f --date 2026-01-01 --model %s",
                      ap["objects"][0]["ra_hours"].get<double>(),
                      ap["objects"][0]["dec_degrees"].get<double>(), model);
        nlohmann::json mn = json_of(args);
        EXPECT_EQ(mn["model"], model);
        EXPECT_NEAR(mn["mean"]["ra_hours"].get<double>() * 15.0, 101.287155333, 1e-9) << model;
        EXPECT_NEAR(mn["mean"]["dec_degrees"].get<double>(), -16.716115861, 1e-9) << model;
    }
    CliRun bad = velkar("planet mars --model iau2000");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--model"), std::string::npos) << bad.err;
    EXPECT_NE(velkar("sky --help").out.find("iau1980"), std::string::npos);
}

TEST(VelkarProgram, TimeReproducesPublishedValues) {
    // TT - UTC = 32.184 s + TAI - UTC: 36 s before the 2016-12-31 leap
    // second, 37 s after; IERS C04 UT1 - UTC on 2017-01-01: 0.5912977 s.
    nlohmann::json a = json_of("time --date 2016-12-31T12:00:00Z");
    nlohmann::json b = json_of("time --date 2017-01-01T00:00:00Z");
    EXPECT_DOUBLE_EQ(a["tt_minus_utc_seconds"].get<double>(), 68.184);
    EXPECT_DOUBLE_EQ(b["tt_minus_utc_seconds"].get<double>(), 69.184);
    EXPECT_NEAR(b["ut1_minus_utc_seconds"].get<double>(), 0.5912977, 1e-7);
    EXPECT_NEAR(b["pole_x_arcsec"].get<double>(), 0.080406, 1e-6);
    EXPECT_NEAR(b["delta_t_seconds"].get<double>(), 69.184 - 0.5912977, 1e-6);
    EXPECT_NE(b["sources"]["ut1_minus_utc"].get<std::string>().find("C04"), std::string::npos);
    for (const char *k :
         {"jd_utc", "jd_tai", "jd_tt", "jd_tdb", "jd_ut1", "tdb_minus_tt_seconds", "gmst_hours",
          "gast_hours", "equation_of_equinoxes_seconds", "nutation_longitude_arcsec",
          "nutation_obliquity_arcsec", "true_obliquity_degrees", "pole_y_arcsec"})
        EXPECT_TRUE(b[k].is_number()) << k;
    // Past the leap-second table's expiry: the prediction, named, the pole
    // held, and TAI-UTC kept with a warning.
    CliRun cr = velkar("time --date 2030-01-01 --format json");
    nlohmann::json c = nlohmann::json::parse(cr.out);
    EXPECT_NE(c["sources"]["ut1_minus_utc"].get<std::string>().find("predicted"),
              std::string::npos);
    EXPECT_EQ(c["pole_x_arcsec"].get<double>(), 0.149881);
    EXPECT_EQ(c["tai_minus_utc_seconds"].get<double>(), 37.0);
    EXPECT_NE(cr.err.find("past the leap-second table's expiry"), std::string::npos) << cr.err;
    // The leap second itself prints as :60.
    nlohmann::json l = json_of("time --date 2016-12-31T23:59:60.250Z");
    EXPECT_EQ(l["utc"], "2016-12-31T23:59:60.250Z");
    EXPECT_DOUBLE_EQ(l["tt_minus_utc_seconds"].get<double>(), 68.184);
#ifdef VELKAR_HAVE_ERFA
    // The classic set against ERFA's IAU 1982 GMST at the same UT1; the
    // modern set against its IAU 2006 GMST, Earth rotation angle and IAU
    // 2006/2000A nutation (the program adds the data's dX, dY to the
    // latter, and reports what it added).  ERFA takes UT1 and TT in two
    // parts, the UTC date and the offsets, which one double cannot hold:
    // to 1e-9 degree (4 microarcseconds) the program must keep them too.
    double ut1 = b["jd_ut1"], tt = b["jd_tt"], utc = b["jd_utc"];
    const double ut1_rest = b["ut1_minus_utc_seconds"].get<double>() / 86400.0,
                 tt_rest = b["tt_minus_utc_seconds"].get<double>() / 86400.0;
    EXPECT_NEAR(b["iau1980"]["gmst_hours"].get<double>(), eraGmst82(ut1, 0.0) * 12.0 / M_PI, 1e-8);
    EXPECT_NEAR(b["iau2006"]["gmst_hours"].get<double>(),
                eraGmst06(utc, ut1_rest, utc, tt_rest) * 12.0 / M_PI, 1e-10);
    EXPECT_NEAR(b["earth_rotation_angle_degrees"].get<double>(),
                eraEra00(utc, ut1_rest) * 180.0 / M_PI, 1e-9);
    double dpsi, deps;
    eraNut06a(tt, 0.0, &dpsi, &deps);
    const double as = 180.0 * 3600.0 / M_PI;
    EXPECT_NEAR(b["iau2006"]["nutation_longitude_arcsec"].get<double>() -
                    b["iau2006"]["nutation_longitude_pole_offset_arcsec"].get<double>(),
                dpsi * as, 1e-9);
    EXPECT_NEAR(b["iau2006"]["nutation_obliquity_arcsec"].get<double>() -
                    b["iau2006"]["nutation_obliquity_pole_offset_arcsec"].get<double>(),
                deps * as, 1e-9);
    EXPECT_NEAR(b["iau2006"]["mean_obliquity_degrees"].get<double>(),
                eraObl06(tt, 0.0) * 180.0 / M_PI, 1e-12);
    // GAST: ERFA's, which has no dX, dY, plus their share of the equation
    // of the equinoxes (the correction to the nutation in longitude times
    // the cosine of the mean obliquity).
    const double ee_dxdy = b["iau2006"]["nutation_longitude_pole_offset_arcsec"].get<double>() *
                           std::cos(eraObl06(tt, 0.0)) / 15.0 / 3600.0;
    EXPECT_NEAR(b["iau2006"]["gast_hours"].get<double>(),
                eraGst06a(utc, ut1_rest, utc, tt_rest) * 12.0 / M_PI + ee_dxdy, 1e-11);
#endif
}

TEST(VelkarProgram, TimeShowsBothModelsAndTheOneUsedFirst) {
    // C04 on 2016-04-02: dX -0.052 mas, dY 0.164 mas (arcseconds in the file).
    for (const char *model : {"iau2006", "iau1980"}) {
        nlohmann::json j =
            json_of(std::string("time --date 2016-04-02T00:00Z --site greenwich --model ") + model);
        EXPECT_EQ(j["model"], model);
        for (const char *k : {"gmst_hours", "gast_hours", "equation_of_equinoxes_seconds",
                              "nutation_longitude_arcsec", "nutation_obliquity_arcsec",
                              "mean_obliquity_degrees", "true_obliquity_degrees", "lst_hours"})
            EXPECT_EQ(j[k], j[model][k]) << model << " " << k;
        EXPECT_NE(j["iau2006"]["gast_hours"], j["iau1980"]["gast_hours"]);
        EXPECT_NEAR(j["celestial_pole_dx_arcsec"].get<double>(), -0.000052, 1e-12);
        EXPECT_NEAR(j["celestial_pole_dy_arcsec"].get<double>(), 0.000164, 1e-12);
        EXPECT_NE(j["sources"]["celestial_pole_offsets"].get<std::string>().find("C04"),
                  std::string::npos);
        EXPECT_NE(j["sources"]["celestial_pole_offsets"].get<std::string>().find(
                      std::string(model) == "iau2006" ? "; applied" : "not applied"),
                  std::string::npos);
        // The two sets differ by what the models do: sidereal times by
        // milliseconds, nutation in longitude by milliarcseconds.
        EXPECT_NEAR(j["iau2006"]["gast_hours"].get<double>(),
                    j["iau1980"]["gast_hours"].get<double>(), 2e-6);
        EXPECT_NEAR(j["iau2006"]["nutation_longitude_arcsec"].get<double>(),
                    j["iau1980"]["nutation_longitude_arcsec"].get<double>(), 0.05);
    }
    CliRun text = velkar("time --date 2016-04-02 --model iau1980");
    EXPECT_NE(text.out.find("iau1980 (used)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Earth rotation angle"), std::string::npos);
    EXPECT_NE(velkar("time --date 2016-04-02").out.find("iau2006 (used)"), std::string::npos);
    CliRun csv = velkar("time --date 2016-04-02 --format csv");
    EXPECT_NE(csv.out.find(",iau2006_gast_hours,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",iau1980_gast_hours,"), std::string::npos);
}

TEST(VelkarProgram, AfterTheDataUt1MinusUtcIsPredicted) {
    // The bundled C04 series ends on 2022-11-29 (UT1-UTC -0.0192085 s, x
    // 0.149881", y 0.189736").  After it UT1-UTC is predicted from there,
    // the pole held; the sources say so, and a date more than a year on
    // warns that the data is old.
    CliRun r = velkar("time --date 2026-06-01T12:00:00Z --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["delta_t_seconds"].get<double>(),
                69.184 - j["ut1_minus_utc_seconds"].get<double>(), 1e-9);
    EXPECT_DOUBLE_EQ(j["pole_x_arcsec"].get<double>(), 0.149881);
    EXPECT_DOUBLE_EQ(j["pole_y_arcsec"].get<double>(), 0.189736);
    const std::string src = j["sources"]["ut1_minus_utc"];
    EXPECT_NE(src.find("predicted"), std::string::npos) << src;
    EXPECT_NE(src.find("eopc04_IAU2000.62-now (to 2022-11-29)"), std::string::npos) << src;
    EXPECT_TRUE(j["sources"]["delta_t_model"].is_null());
    EXPECT_NE(r.err.find("more than a year past the Earth orientation data"), std::string::npos)
        << r.err;
    // The day after the data: the last value within a day's drift, no warning.
    CliRun near = velkar("time --date 2022-11-30 --format json");
    EXPECT_EQ(near.err, "");
    EXPECT_NEAR(nlohmann::json::parse(near.out)["ut1_minus_utc_seconds"].get<double>(), -0.0192085,
                1e-3);
    // Places at such a date use the same value.
    nlohmann::json p = json_of("planet sun --date 2026-06-01T12:00:00Z");
    EXPECT_EQ(p["date"]["ut1_minus_utc_seconds"].get<double>(),
              j["ut1_minus_utc_seconds"].get<double>());
}

TEST(VelkarProgram, FixedDateTextTableIsStable) {
    // The default model (iau2006), and the classic one, whose table is the
    // one the program gave before it had a choice of model, with the lines
    // naming the model and the site's clock time added.
    const std::string data =
        std::string(VELKAR_SOURCE_DIR) + "/tests/data/sky_greenwich_2020-06-01_";
    CliRun r = velkar("sky --date 2020-06-01T00:00:00Z --site greenwich --all");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_all(data + "iau2006.txt"));
    CliRun c = velkar("sky --date 2020-06-01T00:00:00Z --site greenwich --all --model iau1980");
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, read_all(data + "iau1980.txt"));
    // Without --all, only the objects above the horizon.
    CliRun up = velkar("sky --date 2020-06-01T00:00:00Z --site greenwich");
    EXPECT_EQ(up.out.find("Sirius"), std::string::npos);
    EXPECT_NE(up.out.find("Vega"), std::string::npos);
}

TEST(VelkarProgram, HelpVersionAndNoArguments) {
    CliRun none = velkar("");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("rise-set"), std::string::npos);
    EXPECT_EQ(velkar("--help").out, none.out);
    CliRun v = velkar("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("velkar ", 0), 0u);
    CliRun h = velkar("sky --help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("sefstars"), std::string::npos);
    EXPECT_NE(velkar("time --help").out.find("Espenak"), std::string::npos);
    EXPECT_NE(velkar("star --help").out.find("no frame bias"), std::string::npos);
    EXPECT_NE(velkar("rise-set --help").out.find("34 arcmin"), std::string::npos);
}

// A command that fails as bad input must: its exit status, nothing on
// standard output, one line on standard error naming what is wrong.
void expect_one_line_failure(const std::string &args, int status, const char *expect) {
    CliRun r = velkar(args);
    EXPECT_EQ(r.status, status) << args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find(expect), std::string::npos) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("velkar: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("status "), std::string::npos) << r.err;  // words, not codes
}

TEST(VelkarProgram, BadInputGivesOneLineAndItsStatus) {
    const std::string missing = tmp("missing.csv");
    struct Case {
        std::string args;
        int status;
        const char *expect;
    } cases[] = {
        {"planet Vulcan", 2, "unknown body 'Vulcan'; accepted: Sun"},
        {"star Nonesuch", 2, "unknown star 'Nonesuch'"},
        {"rise-set Nonesuch --site greenwich", 2, "unknown object"},
        {"sky --date 2026-13-45", 2, "bad date '2026-13-45'"},
        {"sky --date 2017-06-30T23:59:60Z", 2, "leap second"},
        {"sky --date tt:abc", 2, "bad date"},
        {"sky --site 95,10", 2, "latitude 95 is beyond +-90 degrees; the order is LAT,LON"},
        {"sky --site 10,200", 2, "longitude 200 is beyond +-180 degrees"},
        {"sky --site Atlantis", 2, "unknown site 'Atlantis'"},
        {"planet mars --from 2024-01-01 --to 2024-01-02 --step 0h", 2,
         "--step must be greater than zero"},
        {"planet mars --from 2024-01-01 --to 2024-01-02 --step 1x", 2, "bad --step"},
        {"planet mars --from 2000-01-01 --to 2030-01-01 --step 10m", 2,
         "more than a million; add --yes"},
        {"planet mars --from 2024-01-01 --to 2024-01-02", 2, "--from, --to and --step together"},
        {"star --ra abc --dec 10", 2, "--ra"},
        {"star --ra 10 --dec 100", 2, "declination must be"},
        {"planet mars --place topocentric", 2, "needs a site"},
        {"planet mars --date 2100-01-01", 1,
         "2100-01-01 00:00 UTC is outside the ephemeris (DE405): it covers 1959-12-10 to "
         "2060-01-30"},
        // Inside the file, but the Sun's light seen then left it 8 minutes before.
        {"sky --date 1959-12-10", 1,
         "1959-12-10 00:00 UTC is too near the start of the ephemeris (DE405) for Sun"},
        {"mean --ra 1 --dec 1 --date 1959-12-09", 1, "1959-12-09 00:00 UTC is outside"},
        {"rise-set sun --site greenwich --date 2060-01-30", 1,
         "2060-01-30 00:00 UTC is outside the ephemeris"},
        {"planet mars --ephemeris " + missing, 1, missing.c_str()},
        {"batch " + missing, 1, missing.c_str()},
        {"time --eop " + missing, 1, missing.c_str()},
        {"time --leap-seconds " + missing, 1, missing.c_str()},
        {"sky --format xml", 2, "--format"},
        {"sky --pole 1", 2, "bad --pole"},
        {"frobnicate", 2, "frobnicate"},
        {"rise-set Sun", 2, "needs a site"},
    };
    for (const Case &c : cases) expect_one_line_failure(c.args, c.status, c.expect);
}

// A word typed wrong is named, with the nearest valid word when one is
// near, and the message points to the help of the command being parsed.
TEST(VelkarProgram, TypingErrorsNameTheNearestValidWord) {
    struct Case {
        const char *args;
        const char *expect;  // the whole message after "velkar: "
    } cases[] = {
        {"planet mars --sit paranal",
         "unknown option '--sit'; did you mean '--site'? see velkar planet --help"},
        {"plnet mars", "unknown command 'plnet'; did you mean 'planet'? see velkar --help"},
        {"ephm info", "unknown command 'ephm'; did you mean 'ephem'? see velkar --help"},
        {"rise-set sun --site greenwich --no-twiligth",
         "unknown option '--no-twiligth'; did you mean '--no-twilight'? see velkar rise-set "
         "--help"},
        {"sky --sit=paranal",
         "unknown option '--sit'; did you mean '--site'? see velkar sky --help"},
        // Nothing near: no guess.
        {"frobnicate", "unknown command 'frobnicate'; see velkar --help"},
        {"sky --colour red", "unknown option '--colour'; see velkar sky --help"},
        {"sky -x", "unknown option '-x'; see velkar sky --help"},
        {"planet mars venus", "unexpected argument 'venus'; see velkar planet --help"},
        // Enumerated values: the accepted ones and the nearest.
        {"sky --format jsno",
         "--format: unknown value 'jsno'; accepted: text, json, csv; did you mean 'json'? see "
         "velkar sky --help"},
        {"sky --format xml",
         "--format: unknown value 'xml'; accepted: text, json, csv; see velkar sky --help"},
        {"time --model iau2060",
         "--model: unknown value 'iau2060'; accepted: iau2006, iau1980; did you mean 'iau2006'? "
         "see velkar time --help"},
        {"sky --site greenwich --refraction stnadard",
         "--refraction: unknown value 'stnadard'; accepted: none, standard, site; did you mean "
         "'standard'? see velkar sky --help"},
        {"planet mars --place apparant",
         "--place: unknown value 'apparant'; accepted: apparent, virtual, astrometric, "
         "topocentric, local; did you mean 'apparent'? see velkar planet --help"},
        // Names of objects: the nearest body or named star.
        {"star Polarsi",
         "unknown star 'Polarsi'; accepted: a star with an IAU name or its HIP number (velkar "
         "star --list) or --ra/--dec; did you mean 'Polaris'?"},
        {"rise-set Betelguese --site greenwich",
         "unknown object 'Betelguese'; accepted: Sun, Moon, Mercury, Venus, Mars, Jupiter, "
         "Saturn, Uranus, Neptune, Pluto, or a star with an IAU name or its HIP number (velkar "
         "star --list); did you mean 'Betelgeuse'?"},
        {"rise-set Jupyter --site greenwich",
         "unknown object 'Jupyter'; accepted: Sun, Moon, Mercury, Venus, Mars, Jupiter, "
         "Saturn, Uranus, Neptune, Pluto, or a star with an IAU name or its HIP number (velkar "
         "star --list); did you mean 'Jupiter'?"},
        {"star Xyzzyq",
         "unknown star 'Xyzzyq'; accepted: a star with an IAU name or its HIP number (velkar "
         "star --list) or --ra/--dec"},
    };
    for (const Case &c : cases) {
        CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string("velkar: ") + c.expect + "\n") << c.args;
    }
}

// Enumerated values take any case, as body names do.
TEST(VelkarProgram, EnumeratedValuesTakeAnyCase) {
    const std::string at = " --date 2020-06-01T00:00:00Z";
    const nlohmann::json lower =
        json_of("planet mars --site greenwich --place topocentric --refraction none" + at +
                " --model iau1980");
    const nlohmann::json upper = nlohmann::json::parse(
        velkar("planet MARS --site Greenwich --place TopoCentric --refraction NONE" + at +
               " --model IAU1980 --format JSON")
            .out);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(upper["model"], "iau1980");
    EXPECT_EQ(upper["objects"][0]["place"], "topocentric");
    EXPECT_EQ(upper["site"]["refraction"], "none");
    EXPECT_EQ(velkar("sky --format CSV" + at).out, velkar("sky --format csv" + at).out);
}

// sky with a site states the Sun's altitude and the sky's state.  The
// instants at Greenwich on 2026-12-21 sit a quarter of an hour or more
// from the published limits for London that day (astronomical twilight
// from 06:05 UTC, nautical 06:45, civil 07:26, sunrise 08:04); at noon the
// Sun is near its upper culmination, 90 - 51.478 - 23.44 = 15.08 degrees,
// at midnight near its lower, 51.478 - 23.44 - 90 = -61.96.
TEST(VelkarProgram, SkyStatesTheSunsAltitudeAndTheSkysState) {
    struct Case {
        const char *time, *state;
        double altitude, tolerance;  // degrees; tolerance 0: not checked
    } cases[] = {{"00:00", "night", -61.96, 0.1},
                 {"06:20", "astronomical_twilight", 0, 0},
                 {"07:00", "nautical_twilight", 0, 0},
                 {"07:45", "civil_twilight", 0, 0},
                 {"12:02", "day", 15.08, 0.05}};
    for (const Case &c : cases) {
        const std::string args =
            std::string("sky --site greenwich --date 2026-12-21T") + c.time + ":00Z";
        const nlohmann::json j = json_of(args);
        EXPECT_EQ(j["sky_state"], c.state) << args;
        if (c.tolerance > 0) {
            EXPECT_NEAR(j["sun_altitude_degrees"].get<double>(), c.altitude, c.tolerance) << args;
        }
        const std::string text = velkar(args).out;
        std::string words = c.state;
        std::replace(words.begin(), words.end(), '_', ' ');
        EXPECT_NE(text.find("(centre, without refraction): " + words + "\n"), std::string::npos)
            << text;
        // Only in daylight the warning that the stars listed cannot be seen.
        EXPECT_EQ(text.find("above the horizon but not visible") != std::string::npos,
                  std::string(c.state) == "day")
            << text;
    }
    // No site: no Sun altitude and no state.
    const nlohmann::json geo = json_of("sky --date 2026-12-21T12:00:00Z");
    EXPECT_FALSE(geo.contains("sky_state"));
    EXPECT_FALSE(geo.contains("sun_altitude_degrees"));
}

TEST(VelkarProgram, PlacesNameTheirConstellation) {
    // The Sun stands in Sagittarius at the December solstice; the bright
    // stars in the constellations the IAU's list of star names gives them.
    const nlohmann::json sky = json_of("sky --site greenwich --all --date 2026-12-21T12:00:00Z");
    for (const nlohmann::json &o : sky["objects"]) {
        ASSERT_TRUE(o["constellation"].is_string()) << o;
        const int i = velkar_almanac_find_bright_star(o["name"].get<std::string>().c_str());
        if (i < 0) continue;
        char listed[4] = "";
        velkar_almanac_bright_star_catalog(i, nullptr, listed);
        EXPECT_EQ(o["constellation"], listed) << o["name"];
    }
    EXPECT_EQ(sky["objects"][0]["name"], "Sun");
    EXPECT_EQ(sky["objects"][0]["constellation"], "Sgr");
    // A star 90" west of the Lyn/LMi line (9.25 h of B1875.0; ICRS place by
    // ERFA's precession), more than aberration and nutation move it: each
    // kind of place is read in its own frame, so the apparent place of
    // 2026, 0.03 h further east on the equator of date, stays in Lyn.
    for (const char *kind : {"apparent", "astrometric"}) {
        const nlohmann::json j =
            json_of(std::string("star --ra 140.617266752 --dec 33.069353019 --date 2026-12-21 "
                                "--place ") +
                    kind);
        EXPECT_EQ(j["objects"][0]["constellation"], "Lyn") << kind;
    }
    const std::string csv = velkar("planet mars --date 2025-01-01 --format csv").out;
    EXPECT_NE(csv.find(",constellation\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",Cnc\n"), std::string::npos) << csv;  // Mars retrograde in Cancer
}

// --site as maps copy it, with a height, and a named observatory in any
// case, through the program.
TEST(VelkarProgram, NamedStarsBySpellingAndNumberAndSkyByMagnitude) {
    // One star, however it is asked for.
    const std::string polaris = json_of("star Polaris --date 2020-06-01")["objects"][0].dump();
    for (const char *asked : {"polaris", "HIP11767", "alphaUMi"})
        EXPECT_EQ(json_of(std::string("star ") + asked + " --date 2020-06-01")["objects"][0].dump(),
                  polaris)
            << asked;
    // sky: the stars brighter than --mag, every one of them (planets and
    // the Sun and Moon always).
    const nlohmann::json sky = json_of("sky --date 2020-06-01 --mag 2.05");
    int stars = 0;
    std::string names;
    for (const nlohmann::json &o : sky["objects"]) {
        const int i = velkar_almanac_find_bright_star(o["name"].get<std::string>().c_str());
        if (i < 0) continue;
        ++stars;
        names += o["name"].get<std::string>() + ",";
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        EXPECT_LT(b.vmag, 2.05) << o["name"];
    }
    int brighter = 0;
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        brighter += b.vmag < 2.05;
    }
    EXPECT_EQ(stars, brighter);
    EXPECT_NE(names.find("Polaris,"), std::string::npos);  // 2.02
    EXPECT_EQ(names.find("Menkent,"), std::string::npos);  // 2.05
    EXPECT_EQ(velkar("sky --mag nan").status, 2);
}

TEST(VelkarProgram, TonightInTheSitesZoneInEveryFormat) {
    // Paranal keeps Chile's time (UTC-3 in December): the night of the
    // 21st runs from its evening to the morning of the 22nd.
    const nlohmann::json j = json_of("tonight --site paranal --date 2026-12-21");
    EXPECT_EQ(j["zone"], "America/Santiago");
    const std::string sunset = j["night"]["sunset"]["local"],
                      sunrise = j["night"]["sunrise"]["local"];
    EXPECT_EQ(sunset.substr(0, 11), "2026-12-21T");
    EXPECT_EQ(sunset.substr(19), "-03:00");
    EXPECT_EQ(sunrise.substr(0, 11), "2026-12-22T");
    EXPECT_TRUE(j["night"]["astronomical_dusk"]["utc"].is_string());
    EXPECT_TRUE(j["moon"]["phase"].is_string());
    double last = 0;
    bool planet = false, canopus = false;
    for (const nlohmann::json &o : j["objects"]) {
        EXPECT_LT(o["magnitude"].get<double>(), 2.0) << o;
        planet |= o["kind"] == "planet";
        canopus |= o["name"] == "Canopus";
        if (o["transit"].is_null()) continue;
        EXPECT_GE(o["transit"]["jd_utc"].get<double>(), last) << o["name"];
        last = o["transit"]["jd_utc"];
    }
    EXPECT_TRUE(planet && canopus);
    // CSV: a header and one line per object; text: the night's table.
    const CliRun csv = velkar("tonight --site paranal --date 2026-12-21 --format csv");
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), j["objects"].size() + 1);
    const CliRun text = velkar("tonight --site paranal --date 2026-12-21 --mag 0");
    EXPECT_NE(text.out.find("sunset             2026-12-21T"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Sirius"), std::string::npos);
    EXPECT_EQ(text.out.find("Rigel "), std::string::npos);     // 0.13, fainter than 0
    EXPECT_EQ(velkar("tonight --date 2026-12-21").status, 2);  // no site
    EXPECT_EQ(velkar("tonight --site paranal --mag inf").status, 2);
}

// Comets and asteroids of an element file join the list, by name or by
// --match, subject to --mag; a name not in the file is refused with the
// nearest one.
TEST(VelkarProgram, TonightWithAnElementFile) {
    const std::string night = "tonight --site 51.48,0 --date 2025-10-02 --elements " +
                              std::string(VELKAR_SOURCE_DIR) + "/tests/data/mpcorb_excerpt.dat";
    for (const char *pick : {" Ceres", " --match ceres"}) {
        const nlohmann::json j = json_of(night + pick + " --mag 8");
        int found = 0;
        for (const nlohmann::json &o : j["objects"])
            if (o["kind"] == "minor") {
                ++found;
                EXPECT_EQ(o["name"], "Ceres");
                EXPECT_NEAR(o["magnitude"].get<double>(), 7.6, 0.15);
                EXPECT_EQ(o["constellation"], "Cet");
                EXPECT_TRUE(o["transit"].is_object());
            }
        EXPECT_EQ(found, 1) << pick;
    }
    const CliRun faint = velkar(night + " Ceres --mag 7 --format csv");
    ASSERT_EQ(faint.status, 0) << faint.err;
    EXPECT_EQ(faint.out.find("Ceres"), std::string::npos);
    const struct {
        std::string args;
        const char *says;
    } refused[] = {
        {night, "needs the NAMEs"},
        {night + " Cerez", "did you mean 'Ceres'?"},
        {night + " --match nothing_like_it", "matches"},
        {"tonight --site 51.48,0 Ceres", "--elements FILE"},
    };
    for (const auto &c : refused) {
        const CliRun r = velkar(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST(VelkarProgram, SiteForms) {
    struct Case {
        const char *site;
        double lat, lon, height;
    } cases[] = {{"'35.6895, 139.6917'", 35.6895, 139.6917, 0.0},
                 {"'19.82, -155.47, 4205'", 19.82, -155.47, 4205.0},
                 {"PARANAL", -24.6272, -70.4042, 2635.0}};
    for (const Case &c : cases) {
        const nlohmann::json site =
            json_of(std::string("planet mars --date 2026-12-21 --site ") + c.site)["site"];
        EXPECT_EQ(site["latitude_degrees"].get<double>(), c.lat) << c.site;
        EXPECT_EQ(site["longitude_degrees"].get<double>(), c.lon) << c.site;
        EXPECT_EQ(site["height_m"].get<double>(), c.height) << c.site;
    }
}

// A place that comes out as a NaN or an infinity is a failure (exit 1, one
// line naming the object), in every format and in ranges; options that are
// out of range are refused even where nothing would use them.
TEST(VelkarProgram, PlacesThatAreNotNumbersAndUnusedOptionsAreRefused) {
    const std::string at = " --date 2026-01-01T00:00:00Z";
    const std::string range = " --from 2026-01-01 --to 2026-01-02 --step 1h";
    struct Case {
        std::string args;
        int status;
        const char *expect;
    } cases[] = {
        {"star --ra 10 --dec 20 --pmra 1e160" + at, 1, "the place of star at 2026-01-01"},
        {"star --ra 10 --dec 20 --pmdec -1e200" + at + " --format json", 1, "not a finite number"},
        {"star --ra 10 --dec 20 --rv 1e170" + range + " --format csv", 1, "not a finite number"},
        {"star --ra 10 --dec 20 --rv 1e170 --site greenwich" + at, 1,
         "the place of the star is not a finite number"},
        {"star --units library --ra 1 --dec 20 --pmra 1e300" + at, 1, "not a finite number"},
        {"star --units library --ra 1 --dec 20 --pmra inf" + at, 2, "--pmra must be a finite"},
        {"star --units library --ra 1 --dec 20 --epoch nan" + at, 2, "--epoch must be a finite"},
        {"star --units library --ra 1 --dec 2 --pmra 1e305 --epoch 1000" + at, 1,
         "the star moved from epoch 1000 to J2000.0 is not a finite number"},
        {"planet mars --temperature 500" + at, 2, "--temperature must be from -90 to 60"},
        {"sky --pressure -3" + at, 2, "--pressure must be from 0 to 1200"},
        {"time --dut1 ''" + at, 2, "--dut1: an empty value"},
    };
    for (const Case &c : cases) expect_one_line_failure(c.args, c.status, c.expect);
}

// Ranges are written as the rows come: the text table, whose rows wait in a
// temporary file beyond a few thousand, still aligns every row under its
// header (the rows read back from the file included), and the JSON is one
// document with every row in order.
TEST(VelkarProgram, LongRangesAreWholeInEveryFormat) {
    const std::string args =
        "planet sun --site greenwich --from 2026-01-01 --to 2026-01-05T23:59:00Z --step 1m";
    const size_t rows = 5 * 1440;
    CliRun text = velkar(args);
    ASSERT_EQ(text.status, 0) << text.err;
    // The table follows the heading's blank line, its header first.
    std::vector<std::string> table;
    std::istringstream all(text.out);
    bool blank = false;
    for (std::string line; std::getline(all, line);) {
        if (blank) table.push_back(line);
        if (line.empty()) blank = true;
    }
    ASSERT_EQ(table.size(), rows + 1);
    // Every column starts where the header's does: the cell before it ends
    // in a character and two blanks precede it.
    const size_t alt = table[0].find("Alt (deg)");
    ASSERT_NE(alt, std::string::npos);
    size_t bad = 0;
    for (size_t k = 1; k < table.size(); ++k) {
        const std::string &r = table[k];
        // Alt is right-aligned: its cell ends where the header's label does.
        if (r.size() < alt + 9 || r[alt + 8] == ' ' || r.substr(alt - 2, 2) != "  ") ++bad;
    }
    EXPECT_EQ(bad, 0u);
    nlohmann::json doc = json_of(args);
    ASSERT_EQ(doc["objects"].size(), rows);
    EXPECT_EQ(doc["objects"][rows - 1]["utc"], "2026-01-05T23:59:00.000Z");
    CliRun csv = velkar(args + " --format csv");
    EXPECT_EQ(static_cast<size_t>(std::count(csv.out.begin(), csv.out.end(), '\n')), rows + 1);
}

TEST(VelkarProgram, RiseSetEventsAndJson) {
    nlohmann::json j = json_of("rise-set Sun --site greenwich --date 2021-06-21");
    std::vector<std::string> kinds;
    for (const auto &e : j["events"]) kinds.push_back(e["event"]);
    std::vector<std::string> want = {"nautical_dawn", "civil_dawn", "rise",         "transit",
                                     "set",           "civil_dusk", "nautical_dusk"};
    EXPECT_EQ(kinds, want);
    // Sunrise at Greenwich on 2021-06-21: 03:43 UTC to the minute (published
    // almanacs); the Swiss Ephemeris comparison in test_almanac goes to seconds.
    double rise = j["events"][2]["jd_utc"];
    EXPECT_NEAR((rise - 2459386.5) * 1440.0, 3 * 60 + 43, 0.5);
    nlohmann::json p = json_of("rise-set Sun --site 78,15 --date 2021-06-21");
    EXPECT_EQ(p["events"][0]["event"], "always_up");
    // The first and last days of the bundled ephemeris, whose events lie
    // inside it though the days reach a little beyond.
    for (const char *day : {"1959-12-10", "2060-01-29"})
        EXPECT_EQ(
            json_of(std::string("rise-set Sun --site greenwich --date ") + day)["events"].size(),
            9u)
            << day;
}

TEST(VelkarProgram, BatchKeepsEveryRowInOrder) {
    const std::string in = tmp("stars.csv");
    const int n = 100000;
    {
        std::ofstream f(in);
        f << "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity,ref_epoch\n";
        unsigned long long x = 12345;
        auto rnd = [&x] {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(x >> 11) / 9007199254740992.0;
        };
        for (int i = 0; i < n; ++i) {
            double ra = 360 * rnd(), dec = std::asin(2 * rnd() - 1) * 57.29577951308232;
            f << (1000000 + i) << "," << ra << "," << dec << "," << 20 * rnd() - 10 << ","
              << 20 * rnd() - 10 << "," << 5 * rnd() << ",,"
              << "2016.0\n";
        }
    }
    CliRun r = velkar("batch " + in + " --date 2025-01-01");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream s(r.out);
    std::string line;
    std::getline(s, line);
    EXPECT_EQ(line, "source_id,ra_hours,dec_degrees,model");
    int k = 0;
    while (std::getline(s, line)) {
        ASSERT_EQ(line.substr(0, line.find(',')), std::to_string(1000000 + k)) << k;
        ++k;
    }
    EXPECT_EQ(k, n);
    std::remove(in.c_str());

    // Malformed rows: stop (with line and column), skip (counted), mark.
    {
        std::ofstream f(in);
        f << "name,ra,dec\nA,10,20\nB,abc,20\nC,30\nD,40,50\n";
    }
    CliRun stop = velkar("batch " + in);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out, "");
    EXPECT_NE(stop.err.find("line 3, column 'ra': 'abc' is not a number"), std::string::npos)
        << stop.err;
    // A row's place is the one star gives, under either model.
    for (const char *model : {"iau2006", "iau1980"}) {
        CliRun one = velkar(std::string("batch --on-error skip --date 2025-01-01 --model ") +
                            model + " " + in);
        nlohmann::json st =
            json_of(std::string("star --ra 10 --dec 20 --date 2025-01-01 --model ") + model);
        std::istringstream rows(one.out);
        std::string head, a;
        std::getline(rows, head);
        std::getline(rows, a);
        EXPECT_EQ(
            a, fmt_row("A", st["objects"][0]["ra_hours"], st["objects"][0]["dec_degrees"], model))
            << model;
    }
    CliRun skip = velkar("batch --on-error skip " + in);
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(std::count(skip.out.begin(), skip.out.end(), '\n'), 3);
    EXPECT_NE(skip.err.find("2 malformed row(s) left out"), std::string::npos) << skip.err;
    CliRun mark = velkar("batch --on-error mark " + in + " --site greenwich");
    EXPECT_EQ(mark.status, 0) << mark.err;
    EXPECT_EQ(std::count(mark.out.begin(), mark.out.end(), '\n'), 5);
    EXPECT_NE(mark.out.find("\nB,,,,,,,,,,\"line 3"), std::string::npos) << mark.out;
    EXPECT_NE(mark.out.find(",above_horizon,model,error\n"), std::string::npos);
    EXPECT_NE(mark.out.find(",iau2006,\n"), std::string::npos) << mark.out;
    std::remove(in.c_str());
    // Standard input.
    CliRun piped = velkar("batch - < /dev/null");
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("standard input"), std::string::npos) << piped.err;
}

// A catalog large enough to be read in several pieces at once, with bad
// rows in an early and a late piece: each is named by its own line, the
// run stops at the first, and every row keeps its place in the output.
TEST(VelkarProgram, BatchNamesBadRowsAcrossPieces) {
    const std::string in = tmp("pieces.csv");
    const int n = 120000, bad[2] = {20000, 110000};
    {
        std::ofstream f(in);
        f << "source_id,ra,dec,pmra,pmdec,parallax\n";
        for (int i = 0; i < n; ++i) {
            if (i == bad[0] || i == bad[1])
                f << i << ",x" << i << ",10,0,0,0\n";
            else
                f << i << "," << (i % 36000) / 100.0 << "," << (i % 17000) / 100.0 - 85
                  << ",1.50625,-2.25125,3.12575\n";
        }
    }
    const std::string line0 = "line " + std::to_string(bad[0] + 2) + ", column 'ra'";
    const std::string line1 = "line " + std::to_string(bad[1] + 2) + ", column 'ra'";
    // Rows stream: what was written before the bad row is the header and
    // rows in order, all before it.
    CliRun stop = velkar("batch --date 2025-01-01 " + in);
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.err.find(line0), std::string::npos) << stop.err;
    EXPECT_EQ(stop.err.find(line1), std::string::npos) << stop.err;
    {
        std::istringstream rows(stop.out);
        std::string row;
        if (std::getline(rows, row)) {
            EXPECT_EQ(row, "source_id,ra_hours,dec_degrees,model");
        }
        int k = 0;
        for (; std::getline(rows, row); ++k)
            ASSERT_EQ(row.substr(0, row.find(',')), std::to_string(k));
        EXPECT_LT(k, bad[0]);
    }

    CliRun skip = velkar("batch --on-error skip --date 2025-01-01 " + in);
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(std::count(skip.out.begin(), skip.out.end(), '\n'), n - 1);
    EXPECT_NE(skip.err.find("2 malformed row(s) left out (--on-error skip); first: " + line0),
              std::string::npos)
        << skip.err;
    EXPECT_NE(skip.err.find("left out: " + line1), std::string::npos) << skip.err;

    CliRun mark = velkar("batch --on-error mark --date 2025-01-01 " + in);
    ASSERT_EQ(mark.status, 0) << mark.err;
    std::istringstream rows(mark.out);
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "source_id,ra_hours,dec_degrees,model,error");
    int k = 0;
    for (; std::getline(rows, row); ++k) {
        ASSERT_EQ(row.substr(0, row.find(',')), std::to_string(k));
        const bool is_bad = k == bad[0] || k == bad[1];
        EXPECT_EQ(row.find(",iau2006,") == std::string::npos, is_bad) << row;
        if (k == bad[0]) {
            EXPECT_NE(row.find(line0), std::string::npos) << row;
        }
        if (k == bad[1]) {
            EXPECT_NE(row.find(line1), std::string::npos) << row;
        }
    }
    EXPECT_EQ(k, n);
    std::remove(in.c_str());
}

// A time-data file named by the environment that cannot be used stops the
// program as the option does: exit 1, one line naming the file and the
// variable.
TEST(VelkarProgram, UnusableTimeDataFileByVariableIsAnError) {
    const std::string missing = tmp("no_such_file");
    for (const char *variable : {"VELKAR_EOP", "VELKAR_LEAP_SECONDS"}) {
        const CliRun r = velkar::test::run_program(
            "env -u VELKAR_EPHEMERIS -u VELKAR_EOP -u VELKAR_LEAP_SECONDS " +
                std::string(variable) + "=" + missing + " ",
            "time", tmp("run"));
        EXPECT_EQ(r.status, 1) << variable;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(missing + ": cannot open: No such file or directory (named by " +
                             variable + ")"),
                  std::string::npos)
            << r.err;
    }
}

// The physical fields in every format: numbers where they apply, null in
// the JSON and empty in the CSV where they do not (the Sun's phase, a
// star's size, a star without a catalog magnitude), the Moon's age and
// phase name on its rows only, the CSV's columns after the existing ones.
TEST(VelkarProgram, PhysicalFieldsInEveryFormat) {
    // 2024-04-15 19:13 UTC: first quarter, 7 d 0 h 52 min after new Moon.
    const nlohmann::json sky = json_of("sky --date 2024-04-15T19:13:00Z");
    std::map<std::string, nlohmann::json> by_name;
    for (const auto &o : sky["objects"]) by_name[o["name"]] = o;
    const nlohmann::json &moon = by_name["Moon"], &sun = by_name["Sun"],
                         &sirius = by_name["Sirius"];
    EXPECT_EQ(moon["phase_name"], "first_quarter");
    EXPECT_NEAR(moon["age_days"].get<double>(), 7.0 + 52.0 / 1440.0, 1.5 / 1440.0);
    EXPECT_NEAR(moon["illuminated_fraction"].get<double>(), 0.5, 0.02);
    EXPECT_NEAR(moon["elongation_degrees"].get<double>(), 90.0, 2.0);  // east: the evening Moon
    EXPECT_TRUE(sun["phase_angle_degrees"].is_null() && sun["elongation_degrees"].is_null());
    EXPECT_FALSE(sun.contains("age_days") || by_name["Mars"].contains("phase_name"));
    EXPECT_EQ(sirius["magnitude"], -1.46);
    EXPECT_TRUE(sirius["angular_diameter_arcsec"].is_null());
    const nlohmann::json star = json_of("star --ra 10 --dec 20 --date 2024-04-15T19:13:00Z");
    EXPECT_TRUE(star["objects"][0]["magnitude"].is_null());

    CliRun csv = velkar("planet Sun --date 2024-04-15T19:13:00Z --site greenwich --format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string tail =
        "above_horizon,magnitude,phase_angle_degrees,illuminated_fraction,"
        "elongation_degrees,angular_diameter_arcsec,age_days,phase_name,constellation\n";
    const std::string header = csv.out.substr(0, csv.out.find('\n') + 1);
    ASSERT_GT(header.size(), tail.size());
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
    EXPECT_NE(csv.out.find(",,,"), std::string::npos) << csv.out;  // the Sun's empty phase fields
}

}  // namespace

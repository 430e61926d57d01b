// Apparent places under the IAU 2006/2000A models against Skyfield's, made
// by scripts/make_skyfield_reference.py on the SPK excerpt of the bundled
// DE405 (the same ephemeris data as data/de405.bin, which ours reads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bundled_ephemeris.h"
#include "places_support.h"

namespace {

using namespace velkar::test;

struct Star {
    const char *name;
    double ra_deg, dec_deg, pmra_cosd, pmdec, plx_mas, rv;
};
const Star STARS[] = {
    {"Sirius", 101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50},
    {"Polaris", 37.95456067, 89.26410897, 44.48, -11.85, 7.54, -16.42},
    {"Barnard", 269.45207511, 4.69339088, -798.58, 10328.12, 548.31, -110.51},
    {"Canopus", 95.98795782, -52.69566138, 19.93, 23.24, 10.55, 20.30},
};

// Measured (arcsec): planets and the Sun 5e-6 to 1.0e-5, stars 2.5e-6 to
// 1.3e-5 but Barnard's star 3.8e-4 to 7.9e-4, the Moon 6.4e-4 to 1.1e-3.
// What remains:
//  - a common 5-6 microarcseconds: the models' small differences
//    (Skyfield's nutation without the IAU 2006 adjustments, up to 8
//    microarcseconds; its deflection by Jupiter and Saturn besides the Sun);
//  - for the Moon, the light-time iteration of ours stops when two retarded
//    dates agree to 1e-8 day, one pass early for the Moon (up to 1.3e-3
//    arcsec, as against ERFA);
//  - for Barnard's star (10.4 arcsec a year), the space-motion models:
//    Skyfield's moves the star over the light time across the Earth's
//    orbit and ours does not (against ERFA's eraPmpx, 1.4e-4).
TEST(SkyfieldPlaces, ApparentPlacesUnderTheModernModels) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) +
                     "/tests/data/skyfield_apparent_reference.txt");
    ASSERT_TRUE(in.good());
    velkar_set_model(VELKAR_MODEL_IAU2006);
    body earth;
    set_body(0, 3, "Earth", &earth);
    double worst_body = 0.0, worst_star = 0.0, moon = 0.0, classic_lo = 1e9, classic_hi = 0.0;
    int n = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        int number;
        std::string name;
        double tjd, ra, dec;
        ASSERT_TRUE(static_cast<bool>(ls >> number >> name >> tjd >> ra >> dec)) << line;
        ASSERT_TRUE(use_de405(tjd));
        double ora, odec;
        if (number == 0) {
            const Star *s = nullptr;
            for (const Star &c : STARS)
                if (name == c.name) s = &c;
            ASSERT_NE(s, nullptr) << name;
            cat_entry c;
            const double cosd = std::cos(s->dec_deg * DEG2RAD);
            make_cat_entry("HIP", s->name, 0, s->ra_deg / 15.0, s->dec_deg,
                           s->pmra_cosd / cosd / 15.0 / 1000.0 * 100.0, s->pmdec / 1000.0 * 100.0,
                           s->plx_mas / 1000.0, s->rv, &c);
            ASSERT_EQ(app_star(tjd, &earth, &c, &ora, &odec), 0);
        } else {
            body b;
            set_body(0, static_cast<short>(number), name.c_str(), &b);
            double dis;
            ASSERT_EQ(app_planet(tjd, &b, &earth, &ora, &odec, &dis), 0);
        }
        const double d = separation_arcsec(ora, odec, ra, dec);
        // The classic models for comparison: frame bias, precession and
        // nutation models apart, tens of milliarcseconds.
        velkar_set_model(VELKAR_MODEL_IAU1980);
        double cra, cdec, cdis;
        if (number == 0) {
            cat_entry c;
            const Star *s = nullptr;
            for (const Star &x : STARS)
                if (name == x.name) s = &x;
            const double cosd = std::cos(s->dec_deg * DEG2RAD);
            make_cat_entry("HIP", s->name, 0, s->ra_deg / 15.0, s->dec_deg,
                           s->pmra_cosd / cosd / 15.0 / 1000.0 * 100.0, s->pmdec / 1000.0 * 100.0,
                           s->plx_mas / 1000.0, s->rv, &c);
            app_star(tjd, &earth, &c, &cra, &cdec);
        } else {
            body b;
            set_body(0, static_cast<short>(number), name.c_str(), &b);
            app_planet(tjd, &b, &earth, &cra, &cdec, &cdis);
        }
        velkar_set_model(VELKAR_MODEL_IAU2006);
        const double dc = separation_arcsec(cra, cdec, ra, dec);
        classic_lo = std::fmin(classic_lo, dc);
        classic_hi = std::fmax(classic_hi, dc);
        if (number == 11) {
            EXPECT_LT(d, 2e-3) << name << " " << tjd;
            moon = std::fmax(moon, d);
        } else {
            EXPECT_LT(d, 1e-3) << name << " " << tjd;
            (number == 0 ? worst_star : worst_body) =
                std::fmax(number == 0 ? worst_star : worst_body, d);
        }
        ++n;
    }
    velkar_set_model(VELKAR_MODEL_IAU1980);
    EXPECT_EQ(n, 33);
    std::printf(
        "IAU 2006 apparent places vs Skyfield (arcsec): planets and Sun %.3g, Moon %.3g, "
        "stars %.3g; under the classic models %.3g to %.3g\n",
        worst_body, moon, worst_star, classic_lo, classic_hi);
}

}  // namespace

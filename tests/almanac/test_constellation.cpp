// The constellation of a place: the bright stars against their published
// constellations, points just either side of the boundaries' corners (in
// B1875.0, and carried to J2000.0 by ERFA's IAU 1976 precession), the
// poles, the 0/24 h wrap, the kinds of place and bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "velkar_almanac.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace {

constexpr double JD_B1875 = 2405889.258550475;
constexpr double JD_J2000 = 2451545.0;

std::string constellation(double ra_hours, double dec_degrees, double jd_tt) {
    char abbr[4] = "?";
    char msg[256];
    EXPECT_EQ(velkar_almanac_constellation(ra_hours, dec_degrees, jd_tt, abbr, msg, sizeof msg),
              VELKAR_ALMANAC_OK)
        << msg;
    return abbr;
}

TEST(Constellation, NamedStarsLieInTheConstellationsOfTheIauList) {
    // The IAU's list of star names gives each star's constellation; the
    // boundaries must put the catalog place (ICRS, epoch J2000.0) there,
    // or one of the two is at fault.
    const int n = velkar_almanac_bright_star_count();
    ASSERT_GT(n, 300);
    for (int i = 0; i < n; ++i) {
        velkar_bright_star b;
        char listed[4] = "";
        ASSERT_EQ(velkar_almanac_bright_star(i, &b), 0);
        ASSERT_EQ(velkar_almanac_bright_star_catalog(i, nullptr, listed), 0);
        EXPECT_EQ(constellation(b.star.ra_deg / 15.0, b.star.dec_deg, JD_J2000), listed)
            << b.star.name << " (" << b.designation << ")";
    }
}

// Corners of the published table (B1875.0), with the constellations of the
// four points 0.001 h west or east and 0.01 deg south or north of each:
// west-south, west-north, east-south, east-north.
const struct Corner {
    double ra_hours, dec_degrees;
    const char *quadrant[4];
} CORNERS[] = {
    {8.0, 86.5, {"Cep", "Cep", "Cam", "UMi"}},      {9.25, 33.5, {"Cnc", "Lyn", "Leo", "LMi"}},
    {5.8833, 28.0, {"Tau", "Tau", "Gem", "Aur"}},   {0.1417, 21.0, {"Peg", "Peg", "Psc", "And"}},
    {4.6167, 0.0, {"Eri", "Tau", "Eri", "Ori"}},    {8.0, -50.75, {"Car", "Pup", "Car", "Vel"}},
    {11.8333, -64.0, {"Mus", "Cen", "Mus", "Cru"}}, {1.3333, -58.5, {"Tuc", "Phe", "Hyi", "Eri"}},
    {13.6667, -82.5, {"Oct", "Cha", "Oct", "Aps"}},
};

template <typename F>
void each_quadrant(const Corner &c, F f) {
    for (int q = 0; q < 4; ++q)
        f(c.ra_hours + (q < 2 ? -0.001 : 0.001), c.dec_degrees + (q % 2 ? 0.01 : -0.01),
          c.quadrant[q]);
}

TEST(Constellation, EitherSideOfTheBoundariesCorners) {
    for (const Corner &c : CORNERS)
        each_quadrant(c, [&](double ra, double dec, const char *want) {
            EXPECT_EQ(constellation(ra, dec, JD_B1875), want) << ra << " " << dec;
        });
}

#ifdef VELKAR_HAVE_ERFA
// The same points carried from B1875.0 to J2000.0 by ERFA: 36" either side
// of the corners, far more than the precession models differ by, and far
// less than a wrong epoch or direction of precession would move them.
TEST(Constellation, CornersCarriedToJ2000ByErfa) {
    double to_1875[3][3];
    eraPmat76(JD_B1875, 0.0, to_1875);  // J2000.0 to B1875.0
    for (const Corner &c : CORNERS)
        each_quadrant(c, [&](double ra, double dec, const char *want) {
            double p[3], q[3];
            eraS2c(ra * ERFA_D2PI / 24.0, dec * ERFA_DD2R, p);
            eraTrxp(to_1875, p, q);
            double a, d;
            eraC2s(q, &a, &d);
            EXPECT_EQ(constellation(eraAnp(a) * 24.0 / ERFA_D2PI, d / ERFA_DD2R, JD_J2000), want)
                << ra << " " << dec;
        });
}
#endif

TEST(Constellation, PolesAndTheWrapOfRightAscension) {
    for (double jd : {JD_B1875, JD_J2000, JD_J2000 + 36525.0})
        for (double ra : {0.0, 6.0, 13.0, 23.99}) {
            EXPECT_EQ(constellation(ra, 90.0, jd), "UMi") << ra;
            EXPECT_EQ(constellation(ra, -90.0, jd), "Oct") << ra;
        }
    // Either side of 0 h, with the same circles given outside [0, 24): at
    // +30 the line between Peg and And is 0 h itself.
    const struct {
        double dec;
        const char *west, *east;
    } wrap[] = {{30.0, "Peg", "And"}, {40.0, "And", "And"}, {-10.0, "Cet", "Cet"}};
    for (const auto &w : wrap) {
        for (double ra : {23.9995, -0.0005, -24.0005, 47.9995})
            EXPECT_EQ(constellation(ra, w.dec, JD_B1875), w.west) << ra << " " << w.dec;
        for (double ra : {0.0, 0.0005, 24.0, 24.0005, -23.9995})
            EXPECT_EQ(constellation(ra, w.dec, JD_B1875), w.east) << ra << " " << w.dec;
    }
}

TEST(Constellation, KindsOfPlace) {
    // Every kind of place of Sirius lies in CMa; the kinds on the ICRS axes
    // ignore the date.
    const double jd = 2462000.5;  // 2029 June 10
    for (int kind :
         {VELKAR_APPARENT, VELKAR_VIRTUAL, VELKAR_ASTROMETRIC, VELKAR_TOPOCENTRIC, VELKAR_LOCAL}) {
        char abbr[4];
        ASSERT_EQ(velkar_almanac_place_constellation(kind, 6.752, -16.72, jd, abbr, nullptr, 0), 0);
        EXPECT_STREQ(abbr, "CMa") << kind;
    }
    // 11" east of the Lyn/LMi line of 9.25 h (B1875.0), carried to J2000.0
    // by ERFA's IAU 1976 precession: taken as a mean place of its date, it
    // would be carried across the line.
    const double RA_NEAR_LYN_LMI = 9.376670989, DEC_NEAR_LYN_LMI = 33.069094423;
    EXPECT_EQ(constellation(RA_NEAR_LYN_LMI, DEC_NEAR_LYN_LMI, JD_J2000), "LMi");
    EXPECT_EQ(constellation(RA_NEAR_LYN_LMI, DEC_NEAR_LYN_LMI, jd), "Lyn");
    for (int kind : {VELKAR_VIRTUAL, VELKAR_ASTROMETRIC, VELKAR_LOCAL})
        for (double date : {jd, jd + 36525.0}) {
            char abbr[4];
            velkar_almanac_place_constellation(kind, RA_NEAR_LYN_LMI, DEC_NEAR_LYN_LMI, date, abbr,
                                               nullptr, 0);
            EXPECT_STREQ(abbr, "LMi") << kind << " " << date;
        }
}

#ifdef VELKAR_HAVE_ERFA
TEST(Constellation, PlacesOfDateAreTakenOffTheTrueEquator) {
    // A point 11" west of the Lyn/LMi line of 9.25 h (B1875.0), carried by
    // ERFA to the true equator and equinox of 2029 June 10, when nutation
    // moves it 20" east: read as a mean place it would fall in LMi.
    const double jd = 2462000.5;
    double p75[3], mean[3], m[3], t[3], to_1875[3][3], to_date[3][3], nut[3][3];
    eraS2c((9.25 - 0.0002) * ERFA_D2PI / 24.0, 33.6 * ERFA_DD2R, p75);
    eraPmat76(JD_B1875, 0.0, to_1875);
    eraPmat76(jd, 0.0, to_date);
    eraTrxp(to_1875, p75, m);
    eraRxp(to_date, m, mean);
    eraNutm80(jd, 0.0, nut);
    eraRxp(nut, mean, t);
    double ra, dec;
    eraC2s(t, &ra, &dec);
    ra = eraAnp(ra) * 24.0 / ERFA_D2PI;
    dec /= ERFA_DD2R;
    char abbr[4];
    ASSERT_EQ(velkar_almanac_place_constellation(VELKAR_APPARENT, ra, dec, jd, abbr, nullptr, 0),
              0);
    EXPECT_STREQ(abbr, "Lyn");
    EXPECT_EQ(constellation(ra, dec, jd), "LMi");
}
#endif

TEST(Constellation, BadArgumentsAreRefused) {
    char abbr[4] = "xyz";
    char msg[256];
    const struct {
        double ra, dec, jd;
        const char *why;
    } bad[] = {
        {NAN, 0.0, JD_J2000, "right ascension"},
        {INFINITY, 0.0, JD_J2000, "right ascension"},
        {1.0, 90.5, JD_J2000, "declination"},
        {1.0, NAN, JD_J2000, "declination"},
        {1.0, 0.0, NAN, "date"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(velkar_almanac_constellation(b.ra, b.dec, b.jd, abbr, msg, sizeof msg),
                  VELKAR_ALMANAC_E_ARGUMENT);
        EXPECT_STREQ(abbr, "");
        EXPECT_NE(std::string(msg).find(b.why), std::string::npos) << msg;
    }
    EXPECT_EQ(velkar_almanac_constellation(1.0, 0.0, JD_J2000, nullptr, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_EQ(velkar_almanac_place_constellation(7, 1.0, 0.0, JD_J2000, abbr, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    EXPECT_NE(std::string(msg).find("kind of place"), std::string::npos) << msg;
}

}  // namespace

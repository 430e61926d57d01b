// Catalog entries moved between epochs and equinoxes, checked against
// ERFA's space-motion vectors and IAU 1976 precession matrix, and by the
// properties that must hold whatever the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "places_support.h"
#include "velkar.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace {

// Real stars near J2000.0, referred to the equator and equinox of J2000.0:
// ra h, dec deg, pm_ra s/century of RA, pm_dec arcsec/century, parallax
// arcsec, radial velocity km/s.
struct Star {
    const char *name;
    double ra, dec, pm_ra, pm_dec, parallax, rv;
};
const Star kStars[] = {
    // Barnard's star: the largest proper motion, close and approaching.
    {"Barnard", 17.963471675, 4.693390889, -5.34229, 1032.812, 0.54831, -110.6},
    {"Arcturus", 14.261020, 19.182409, -7.72983, -200.006, 0.08883, -5.19},
    {"Sirius", 6.752481, -16.716116, -3.79124, -122.307, 0.37921, -5.5},
    // Polaris, 45 arcmin from the pole.
    {"Polaris", 2.530301, 89.264109, 37.8085, -1.185, 0.00754, -16.42},
    // A receding star without radial-velocity noise in its proper motion.
    {"Receding", 3.0, -42.0, 1.5, 25.0, 0.05, 80.0},
};

cat_entry entry(const Star &s) {
    cat_entry e;
    make_cat_entry("FK5", s.name, 1, s.ra, s.dec, s.pm_ra, s.pm_dec, s.parallax, s.rv, &e);
    return e;
}

double year_to_jd(double y) { return (y - 2000.0) * 365.25 + T0; }

// Angular separation of two entries' places, arcseconds.
double separation_arcsec(const cat_entry &a, const cat_entry &b) {
    return velkar::test::separation_arcsec(a.ra, a.dec, b.ra, b.dec);
}

#ifdef VELKAR_HAVE_ERFA
// ERFA's space-motion vectors of an entry (AU, AU/day) and back, in
// velkar's units, built from the spherical place and rates (eraS2pv,
// eraPv2s): linear motion of the barycentric vector, the model velkar
// uses.  The radial velocity is turned into AU/day with velkar's KMAU,
// the unit the entry is defined in (ERFA's 149597870.7 km would shift
// Barnard's star by 3.4e-6" over 1000 years).
void to_pv(const cat_entry &e, double pv[2][3]) {
    const double per_day = 1.0 / ERFA_DR2AS / 36525.0;
    eraS2pv(e.ra * 15.0 * ERFA_DD2R, e.dec * ERFA_DD2R, ERFA_DR2AS / e.parallax,
            e.pm_ra * 15.0 * per_day, e.pm_dec * per_day, e.radial_velocity * 86400.0 / KMAU, pv);
}
cat_entry from_pv(double pv[2][3]) {
    double theta, phi, r, td, pd, rd;
    eraPv2s(pv, &theta, &phi, &r, &td, &pd, &rd);
    cat_entry e{};
    e.ra = eraAnp(theta) * ERFA_DR2D / 15.0;
    e.dec = phi * ERFA_DR2D;
    e.pm_ra = td * ERFA_DR2AS * 36525.0 / 15.0;
    e.pm_dec = pd * ERFA_DR2AS * 36525.0;
    e.parallax = ERFA_DR2AS / r;
    e.radial_velocity = rd * KMAU / 86400.0;
    return e;
}

// IAU 1976 precession from the mean equator and equinox of jd_from to that
// of jd_to, built from ERFA's matrices from J2000.0.
void precession_matrix(double jd_from, double jd_to, double r[3][3]) {
    double p_from[3][3], p_to[3][3], p_from_t[3][3];
    eraPmat76(jd_from, 0.0, p_from);
    eraPmat76(jd_to, 0.0, p_to);
    eraTr(p_from, p_from_t);
    eraRxr(p_to, p_from_t, r);
}

struct Diff {
    double pos_arcsec;  // separation of the places
    double pm_ra_rel;   // relative differences of the motions and
    double pm_dec_rel;  // parallax
    double parallax_rel;
    double rv_kms;  // absolute, km/s
};
Diff compare(const cat_entry &ours, const cat_entry &ref) {
    return {separation_arcsec(ours, ref), std::fabs(ours.pm_ra / ref.pm_ra - 1.0),
            std::fabs(ours.pm_dec / ref.pm_dec - 1.0),
            std::fabs(ours.parallax / ref.parallax - 1.0),
            std::fabs(ours.radial_velocity - ref.radial_velocity)};
}

void print_worst(const char *what, const Diff &w) {
    std::printf(
        "%s: place %.3g\", pm_ra %.3g, pm_dec %.3g, parallax %.3g (relative), rv %.3g km/s\n", what,
        w.pos_arcsec, w.pm_ra_rel, w.pm_dec_rel, w.parallax_rel, w.rv_kms);
}
void keep_worst(Diff &w, const Diff &d) {
    w.pos_arcsec = std::max(w.pos_arcsec, d.pos_arcsec);
    w.pm_ra_rel = std::max(w.pm_ra_rel, d.pm_ra_rel);
    w.pm_dec_rel = std::max(w.pm_dec_rel, d.pm_dec_rel);
    w.parallax_rel = std::max(w.parallax_rel, d.parallax_rel);
    w.rv_kms = std::max(w.rv_kms, d.rv_kms);
}

// Epoch changes (option 1) against ERFA's vectors moved linearly (eraPvu).
// Measured over +-100 and +-1000 years: places 2e-10" (Barnard's star over
// 1000 years, 10000" of motion), motions 6e-15 relative, parallax 2e-16,
// radial velocity 3e-14 km/s: the rounding of vectors of 1e6 AU.
TEST(TransformCat, EpochChangeMatchesLinearSpaceMotion) {
    Diff worst{};
    for (const Star &s : kStars) {
        for (const double years : {-1000.0, -100.0, 100.0, 1000.0}) {
            SCOPED_TRACE(std::string(s.name) + " over " + std::to_string(years) + " years");
            const cat_entry in = entry(s);
            cat_entry ours;
            transform_cat(1, 2000.0, &in, 2000.0 + years, "NEW", &ours);

            double pv[2][3], moved[2][3];
            to_pv(in, pv);
            eraPvu(years * 365.25, pv, moved);
            const Diff d = compare(ours, from_pv(moved));
            keep_worst(worst, d);
            EXPECT_LT(d.pos_arcsec, 5e-10);
            EXPECT_LT(d.pm_ra_rel, 2e-14);
            EXPECT_LT(d.pm_dec_rel, 2e-14);
            EXPECT_LT(d.parallax_rel, 1e-15);
            EXPECT_LT(d.rv_kms, 1e-13);
        }
    }
    print_worst("linear motion vs ERFA", worst);
}

// ERFA's full space-motion model (eraStarpm) adds relativistic terms: the
// Doppler factor 1 / (1 - rv/c) on the transverse velocity and the light
// time across the star's own radial motion.  To first order in beta =
// |rv|/c they cancel; measured, the places differ by half of
// beta * (mu dt) * (rv dt / r), the second-order remainder: Barnard's star
// 1.2 mas over a century, Sirius 2.6e-7", Arcturus 9.5e-8", Polaris
// 2.6e-9".  The tolerance is that term with 20% margin.
TEST(TransformCat, EpochChangeNearRelativisticSpaceMotion) {
    for (const Star &s : kStars) {
        for (const double years : {-100.0, 100.0}) {
            SCOPED_TRACE(std::string(s.name) + " over " + std::to_string(years) + " years");
            const cat_entry in = entry(s);
            cat_entry ours;
            transform_cat(1, 2000.0, &in, 2000.0 + years, "NEW", &ours);
            double ra, dec, pmr, pmd, px, rv;
            ASSERT_EQ(
                eraStarpm(in.ra * 15.0 * ERFA_DD2R, in.dec * ERFA_DD2R,
                          in.pm_ra * 15.0 / ERFA_DR2AS / 100.0, in.pm_dec / ERFA_DR2AS / 100.0,
                          in.parallax, in.radial_velocity, T0, 0.0, year_to_jd(2000.0 + years), 0.0,
                          &ra, &dec, &pmr, &pmd, &px, &rv),
                0);
            cat_entry ref{};
            ref.ra = ra * ERFA_DR2D / 15.0;
            ref.dec = dec * ERFA_DR2D;
            const double beta = std::fabs(s.rv) / (ERFA_CMPS / 1000.0);
            const double mu = std::hypot(s.pm_ra * 15.0 * std::cos(s.dec * DEG2RAD), s.pm_dec);
            const double dt_years = std::fabs(years);
            const double radial_au = std::fabs(s.rv) * 86400.0 / KMAU * dt_years * 365.25;
            const double second_order =
                0.5 * beta * (mu * dt_years / 100.0) * (radial_au * s.parallax / RAD2SEC);
            EXPECT_LT(separation_arcsec(ours, ref), 1.2 * second_order + 1e-10);
        }
    }
}

// Equinox changes (option 2) and both (option 3) against ERFA's IAU 1976
// matrices.  From J2000.0 our angles are ERFA's; between two other
// equinoxes we apply Lieske's general polynomials at once while ERFA
// composes two rotations through J2000.0, and the two differ by the
// truncation of the polynomials, growing with the distance from J2000.0.
// Measured: from J2000.0 1.8e-10" (rounding) and motions 1e-13 relative;
// J1950 to J2050 6.5e-7" and 8.4e-11; J1600 to J2100 1.8 mas and 1.5e-7
// (Polaris' right-ascension motion, near the pole).
TEST(TransformCat, EquinoxChangeMatchesIau1976Matrix) {
    struct Case {
        short option;
        double from, to, place_tol_arcsec, motion_tol_rel;
    };
    const Case cases[] = {
        {2, 2000.0, 2150.0, 3e-10, 1e-12}, {2, 2000.0, 1850.0, 3e-10, 1e-12},
        {2, 1950.0, 2050.0, 1e-6, 2e-10},  {2, 1600.0, 2100.0, 2.2e-3, 2e-7},
        {3, 2000.0, 2025.0, 3e-10, 1e-12}, {3, 1950.0, 2000.0, 3e-10, 1e-12},
    };
    for (const Case &c : cases) {
        Diff worst{};
        for (const Star &s : kStars) {
            SCOPED_TRACE(std::string(s.name) + " option " + std::to_string(c.option) + " " +
                         std::to_string(c.from) + " -> " + std::to_string(c.to));
            const cat_entry in = entry(s);
            cat_entry ours;
            transform_cat(c.option, c.from, &in, c.to, "NEW", &ours);

            double pv[2][3], moved[2][3], rotated[2][3], r[3][3];
            to_pv(in, pv);
            if (c.option == 3) {
                eraPvu(year_to_jd(c.to) - year_to_jd(c.from), pv, moved);
            } else {
                eraCpv(pv, moved);
            }
            precession_matrix(year_to_jd(c.from), year_to_jd(c.to), r);
            eraRxpv(r, moved, rotated);
            const Diff d = compare(ours, from_pv(rotated));
            keep_worst(worst, d);
            EXPECT_LT(d.pos_arcsec, c.place_tol_arcsec);
            EXPECT_LT(d.pm_ra_rel, c.motion_tol_rel);
            EXPECT_LT(d.pm_dec_rel, c.motion_tol_rel);
            EXPECT_LT(d.parallax_rel, 1e-15);
            EXPECT_LT(d.rv_kms, 1e-12);
        }
        char what[64];
        std::snprintf(what, sizeof what, "option %d %.0f -> %.0f", c.option, c.from, c.to);
        print_worst(what, worst);
    }
}
#endif  // VELKAR_HAVE_ERFA

bool same_values(const cat_entry &a, const cat_entry &b) {
    return a.ra == b.ra && a.dec == b.dec && a.pm_ra == b.pm_ra && a.pm_dec == b.pm_dec &&
           a.parallax == b.parallax && a.radial_velocity == b.radial_velocity;
}

// Round trips that move nothing: the entry comes back to its last digits,
// under the new code, with name and number carried over.
TEST(TransformCat, NoChangeKeepsTheEntry) {
    struct Case {
        short option;
        double from, to;
    };
    const Case cases[] = {{0, 2000.0, 2000.0},
                          {7, 1950.0, 2100.0},
                          {1, 2010.0, 2010.0},
                          {2, 1950.0, 1950.0},
                          {3, T0, T0}};
    for (const Case &c : cases) {
        for (const Star &s : kStars) {
            SCOPED_TRACE(std::string(s.name) + " option " + std::to_string(c.option));
            cat_entry in = entry(s);
            in.star_number = 4711;
            cat_entry out;
            transform_cat(c.option, c.from, &in, c.to, "XYZ", &out);
            EXPECT_NEAR(out.ra, in.ra, 2e-14 * 24.0);
            EXPECT_NEAR(out.dec, in.dec, 1e-13 * 90.0);
            EXPECT_NEAR(out.pm_ra, in.pm_ra, 1e-9 * std::fabs(in.pm_ra));
            EXPECT_NEAR(out.pm_dec, in.pm_dec, 1e-10 * std::fabs(in.pm_dec));
            EXPECT_NEAR(out.parallax, in.parallax, 1e-14 * in.parallax);
            EXPECT_NEAR(out.radial_velocity, in.radial_velocity, 1e-9);
            EXPECT_STREQ(out.catalog_code, "XYZ");
            EXPECT_STREQ(out.star_name, s.name);
            EXPECT_EQ(out.star_number, 4711);
        }
    }
}

// No parallax: the substitute distance is used and the output parallax is
// 0 with the input's radial velocity; a negative parallax is the same.
TEST(TransformCat, MissingParallaxStaysMissing) {
    cat_entry zero, negative;
    make_cat_entry("FK5", "far", 2, 12.5, -30.0, 0.2, -3.0, 0.0, 25.0, &zero);
    negative = zero;
    negative.parallax = -0.01;
    for (const short option : {0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        cat_entry a, b;
        transform_cat(option, 2000.0, &zero, 2100.0, "NEW", &a);
        transform_cat(option, 2000.0, &negative, 2100.0, "NEW", &b);
        EXPECT_TRUE(same_values(a, b));
        EXPECT_EQ(a.parallax, 0.0);
        EXPECT_EQ(a.radial_velocity, 25.0);
    }
}

// A NaN or an infinity among the numbers read, dates included, gives an
// entry of NaN numbers under every option (even the options that would not
// use the value), with the identity still written.
TEST(TransformCat, NumbersThatAreNotFiniteGiveAnEntryOfNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cat_entry good = entry(kStars[2]);
    double cat_entry::*const fields[] = {&cat_entry::ra,       &cat_entry::dec,
                                         &cat_entry::pm_ra,    &cat_entry::pm_dec,
                                         &cat_entry::parallax, &cat_entry::radial_velocity};
    auto all_nan = [](const cat_entry &e) {
        return std::isnan(e.ra) && std::isnan(e.dec) && std::isnan(e.pm_ra) &&
               std::isnan(e.pm_dec) && std::isnan(e.parallax) && std::isnan(e.radial_velocity);
    };
    for (const short option : {0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        for (double cat_entry::*f : fields) {
            for (const double bad : {nan, inf, -inf}) {
                cat_entry in = good, out;
                in.*f = bad;
                transform_cat(option, 2000.0, &in, 2100.0, "NEW", &out);
                EXPECT_TRUE(all_nan(out));
                EXPECT_STREQ(out.catalog_code, "NEW");
                EXPECT_STREQ(out.star_name, good.star_name);
            }
        }
        for (const double bad : {nan, inf}) {
            cat_entry a, b;
            transform_cat(option, bad, &good, 2100.0, "NEW", &a);
            transform_cat(option, 2000.0, &good, -bad, "NEW", &b);
            EXPECT_TRUE(all_nan(a) && all_nan(b));
        }
    }
    cat_entry hip = good, fk5;
    hip.pm_dec = nan;
    transform_hip(&hip, &fk5);
    EXPECT_TRUE(all_nan(fk5));
    EXPECT_STREQ(fk5.catalog_code, "FK5");
}

// A year is any value below 10000; 10000 itself is a Julian date.
TEST(TransformCat, DatesBelow10000AreYears) {
    const cat_entry in = entry(kStars[2]);
    auto precessed = [&](double from, double to) {
        cat_entry out;
        transform_cat(2, from, &in, to, "NEW", &out);
        return out;
    };
    EXPECT_TRUE(same_values(precessed(2000.0, 10000.0), precessed(T0, 10000.0)));
    const double just_below = std::nextafter(10000.0, 0.0);
    EXPECT_TRUE(same_values(precessed(2000.0, just_below), precessed(T0, year_to_jd(just_below))));
    EXPECT_TRUE(same_values(precessed(1991.25, 2000.0), precessed(2448349.0625, T0)));
    // JD 10000 lies in -4665, year 9999.99... eight millennia ahead: far apart.
    EXPECT_GT(separation_arcsec(precessed(2000.0, 10000.0), precessed(2000.0, just_below)), 3600.0);
}

// Physical sense of the motion: a receding star had a larger parallax in
// the past and has a smaller one later; a star without space motion stays.
TEST(TransformCat, SpaceMotionEffects) {
    const cat_entry receding = entry(kStars[4]);
    cat_entry out;
    transform_cat(1, 2000.0, &receding, 1000.0, "NEW", &out);
    EXPECT_GT(out.parallax, receding.parallax);
    transform_cat(1, 2000.0, &receding, 3000.0, "NEW", &out);
    EXPECT_LT(out.parallax, receding.parallax);

    cat_entry still;
    make_cat_entry("FK5", "still", 3, 7.25, 33.0, 0.0, 0.0, 0.2, 0.0, &still);
    transform_cat(1, 1000.0, &still, 3000.0, "NEW", &out);
    EXPECT_NEAR(out.ra, 7.25, 1e-14);
    EXPECT_NEAR(out.dec, 33.0, 1e-13);
    EXPECT_NEAR(out.parallax, 0.2, 1e-16);
}

// newcat_id longer than the field is cut to 3 characters; the rest of the
// record is untouched by it.  A null code gives an empty field.
TEST(TransformCat, LongCatalogCodeIsCut) {
    cat_entry in = entry(kStars[1]);
    cat_entry out;
    std::memset(&out, 'x', sizeof out);
    transform_cat(1, 2000.0, &in, 2050.0, "ABCDEFGHIJ", &out);
    EXPECT_STREQ(out.catalog_code, "ABC");
    EXPECT_STREQ(out.star_name, "Arcturus");
    transform_cat(1, 2000.0, &in, 2050.0, nullptr, &out);
    EXPECT_STREQ(out.catalog_code, "");
}

// newcat may be incat: the input is read in full before it is overwritten.
TEST(TransformCat, InPlaceEqualsSeparateOutput) {
    for (const short option : {1, 2, 3}) {
        SCOPED_TRACE(option);
        cat_entry in = entry(kStars[0]);
        cat_entry separate;
        transform_cat(option, 1950.0, &in, 2100.0, "NEW", &separate);
        transform_cat(option, 1950.0, &in, 2100.0, "NEW", &in);
        EXPECT_TRUE(same_values(in, separate));
        EXPECT_STREQ(in.catalog_code, "NEW");
        EXPECT_STREQ(in.star_name, "Barnard");
    }
}

// The Hipparcos conversion, by hand: degrees to hours, mas/yr along the
// great circle to s/century of right ascension, mas/yr to arcsec/century,
// mas to arcsec; then the epoch J1991.25 to J2000.0.
TEST(TransformHip, HandConversionThenEpochChange) {
    // Barnard's star in the Hipparcos catalogue (HIP 87937).
    cat_entry hip;
    make_cat_entry("HIP", "Barnard", 87937, 269.45402305, 4.66828815, -797.84, 10326.93, 549.01,
                   -110.51, &hip);
    cat_entry hand;
    make_cat_entry("HIP", "Barnard", 87937, 269.45402305 / 15.0, 4.66828815,
                   -797.84 / 10.0 / 15.0 / std::cos(4.66828815 * DEG2RAD), 10326.93 / 10.0,
                   549.01 / 1000.0, -110.51, &hand);
    cat_entry expected, fk5;
    transform_cat(1, 1991.25, &hand, 2000.0, "FK5", &expected);
    transform_hip(&hip, &fk5);
    EXPECT_NEAR(fk5.ra, expected.ra, 1e-15 * 24.0);
    EXPECT_NEAR(fk5.dec, expected.dec, 1e-14);
    EXPECT_NEAR(fk5.pm_ra, expected.pm_ra, 1e-13 * std::fabs(expected.pm_ra));
    EXPECT_NEAR(fk5.pm_dec, expected.pm_dec, 1e-13 * std::fabs(expected.pm_dec));
    EXPECT_NEAR(fk5.parallax, expected.parallax, 1e-15);
    EXPECT_STREQ(fk5.catalog_code, "FK5");
    EXPECT_STREQ(fk5.star_name, "Barnard");
    EXPECT_EQ(fk5.star_number, 87937);
    // Its J2000.0 place: 17h57m48.498s +4d41'36.2", 8.75 years of 10.3"/yr
    // north of the Hipparcos-epoch place (SIMBAD's value, 0.3" agreement
    // being the Hipparcos frame's).
    cat_entry simbad{};
    simbad.ra = 17.0 + 57.0 / 60.0 + 48.498 / 3600.0;
    simbad.dec = 4.0 + 41.0 / 60.0 + 36.21 / 3600.0;
    EXPECT_LT(separation_arcsec(fk5, simbad), 0.3);

    // An entry at ra 90 degrees lands near 6 hours, moved by 8.75 years of
    // 100 mas/yr along the great circle at declination 10 (the straight
    // path departs from the circle by 9e-11 degrees in declination).
    cat_entry six;
    make_cat_entry("HIP", "six", 1, 90.0, 10.0, 100.0, -50.0, 20.0, 0.0, &six);
    transform_hip(&six, &six);
    EXPECT_NEAR(six.ra, 6.0 + 8.75 * 0.1 / std::cos(10.0 * DEG2RAD) / 15.0 / 3600.0, 1e-11);
    EXPECT_NEAR(six.dec, 10.0 - 8.75 * 0.05 / 3600.0, 2e-10);
    EXPECT_STREQ(six.catalog_code, "FK5");
}

}  // namespace

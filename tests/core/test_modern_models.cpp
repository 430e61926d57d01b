// The IAU 2006/2000A functions against ERFA over 1900-2100: nutation (with
// and without the IAU 2006 adjustments), the Fukushima-Williams angles, bias
// and precession matrices, the full matrix, Earth rotation angle, mean and
// apparent sidereal time, equation of the equinoxes, and the celestial-pole
// offsets against ERFA's CIO-based route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "velkar.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>

namespace {

constexpr double JD_1900 = 2415020.5;
constexpr double JD_2100 = 2488069.5;
constexpr int DATES = 3001;

double date(int i) { return JD_1900 + (JD_2100 - JD_1900) * i / (DATES - 1) + 0.1371 * (i % 5); }

double max_elem_diff(const double a[3][3], double b[3][3]) {
    double w = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w = std::fmax(w, std::fabs(a[i][j] - b[i][j]));
    return w;
}

// Difference of two angles (radians), folded into (-pi, pi].
double angle_diff(double a, double b) { return std::fabs(eraAnpm(a - b)); }

// Worst differences in radians, printed so that the figures are on record.
struct Worst {
    const char *what;
    double w = 0.0;
    explicit Worst(const char *name) : what(name) {}
    void add(double d) { w = std::fmax(w, d); }
    ~Worst() { std::printf("%-40s worst %.3g rad\n", what, w); }
};

// The measured differences are a few units in the last place of the
// quantities (nutation 1e-19 to 1e-18 rad, angles and matrix elements
// 1e-16); the bounds leave a factor of ten or so.
TEST(ModernModels, NutationAgreesWithErfa) {
    Worst w06("nutation 2006 vs eraNut06a"), w00("nutation 2000A vs eraNut00a");
    for (int i = 0; i < DATES; ++i) {
        const double tt = date(i);
        double dp, de, ep, ee;
        velkar_nutation_2000a(tt, &dp, &de);
        eraNut06a(tt, 0.0, &ep, &ee);
        const double d1 =
            std::fmax(std::fabs(dp * ERFA_DAS2R - ep), std::fabs(de * ERFA_DAS2R - ee));
        w06.add(d1);
        ASSERT_LT(d1, 1e-17) << tt;
        velkar_nutation_2000a_unadjusted(tt, &dp, &de);
        eraNut00a(tt, 0.0, &ep, &ee);
        const double d2 =
            std::fmax(std::fabs(dp * ERFA_DAS2R - ep), std::fabs(de * ERFA_DAS2R - ee));
        w00.add(d2);
        ASSERT_LT(d2, 1e-17) << tt;
    }
}

TEST(ModernModels, PrecessionBiasAndMatrixAgreeWithErfa) {
    Worst wa("Fukushima-Williams angles vs eraPfw06"), wo("obliquity vs eraObl06"),
        wb("bias matrix vs eraBp06"), wp("precession matrix vs eraBp06"),
        wbp("bias-precession matrix vs eraBp06"), wm("bpn matrix vs eraPnm06a");
    double rb[3][3];
    velkar_frame_bias_2006(rb);
    for (int i = 0; i < DATES; ++i) {
        const double tt = date(i);
        double g, p, s, e, eg, ep, es, ee;
        velkar_precession_angles_2006(tt, &g, &p, &s, &e);
        eraPfw06(tt, 0.0, &eg, &ep, &es, &ee);
        const double da = std::fmax(std::fmax(std::fabs(g - eg), std::fabs(p - ep)),
                                    std::fmax(std::fabs(s - es), std::fabs(e - ee)));
        wa.add(da);
        ASSERT_LT(da, 1e-15) << tt;
        const double dob = std::fabs(velkar_mean_obliquity_2006(tt) - eraObl06(tt, 0.0));
        wo.add(dob);
        ASSERT_LT(dob, 1e-15);

        double erb[3][3], erp[3][3], erbp[3][3], r[3][3];
        eraBp06(tt, 0.0, erb, erp, erbp);
        wb.add(max_elem_diff(rb, erb));
        ASSERT_LT(max_elem_diff(rb, erb), 1e-16);
        velkar_precession_2006(tt, r);
        wp.add(max_elem_diff(r, erp));
        ASSERT_LT(max_elem_diff(r, erp), 2e-15) << tt;
        velkar_bias_precession_2006(tt, r);
        wbp.add(max_elem_diff(r, erbp));
        ASSERT_LT(max_elem_diff(r, erbp), 2e-15) << tt;

        double em[3][3];
        velkar_bpn_2006(tt, r);
        eraPnm06a(tt, 0.0, em);
        wm.add(max_elem_diff(r, em));
        ASSERT_LT(max_elem_diff(r, em), 2e-15) << tt;
    }
}

TEST(ModernModels, SiderealTimeAgreesWithErfa) {
    Worst we("ERA vs eraEra00"), wg("GMST 2006 vs eraGmst06"),
        wc("complementary terms vs eraEect00"), wee("EE vs eraEe00 (2006 nutation, obliquity)"),
        wea("EE vs eraEe06a (CIO-based)"), wst("GAST vs eraGmst06 + eraEe00"),
        wsa("GAST vs eraGst06a (CIO-based)");
    const double h2r = ERFA_D2PI / 24.0, s2r = ERFA_D2PI / 86400.0;
    for (int i = 0; i < DATES; ++i) {
        const double tt = date(i);
        const double ut1 = tt - (64.0 + 0.3 * (i % 11)) / 86400.0;
        const double d_era = angle_diff(velkar_era(ut1), eraEra00(ut1, 0.0));
        we.add(d_era);
        ASSERT_LT(d_era, 1e-15) << tt;
        const double gmst = eraGmst06(ut1, 0.0, tt, 0.0);
        const double d_gmst = angle_diff(velkar_gmst_2006(ut1, tt) * h2r, gmst);
        wg.add(d_gmst);
        ASSERT_LT(d_gmst, 3e-15) << tt;
        const double d_ct = std::fabs(velkar_eect_2006(tt) * ERFA_DAS2R - eraEect00(tt, 0.0));
        wc.add(d_ct);
        ASSERT_LT(d_ct, 1e-19) << tt;

        double ep, ee;
        eraNut06a(tt, 0.0, &ep, &ee);
        const double eqeq = eraEe00(tt, 0.0, eraObl06(tt, 0.0), ep);
        // The equation of the equinoxes is GAST less GMST, as ERFA's
        // eraEe06a forms it from the CIO-based GAST (the Earth rotation
        // angle less the equation of the origins from the series of s).
        // The equinox-based series (nutation in longitude times the
        // cosine of the obliquity plus the complementary terms) differs
        // from it by the model, by 0.9e-12 rad near 2000 growing to
        // 3.6e-12 rad (0.7 microarcsecond) at 1900 and 2100.
        const double ee_rad = velkar_ee_2006(tt) * s2r;
        const double d_ea = std::fabs(ee_rad - eraEe06a(tt, 0.0));
        wea.add(d_ea);
        ASSERT_LT(d_ea, 1e-15) << tt;
        const double d_ee = std::fabs(ee_rad - eqeq);
        wee.add(d_ee);
        ASSERT_LT(d_ee, 5e-12) << tt;
        // GMST plus it is GAST but for the roundings of the conversions
        // to hours and seconds (an ulp of 2 pi is 8.9e-16 rad).
        ASSERT_LT(
            angle_diff(velkar_gmst_2006(ut1, tt) * h2r + ee_rad, velkar_gast_2006(ut1, tt) * h2r),
            4e-15)
            << tt;

        // GAST goes the CIO-based way as eraGst06a does; the one double of
        // the UT1 date is the same in both.
        const double gast = velkar_gast_2006(ut1, tt) * h2r;
        EXPECT_GE(gast, 0.0);
        EXPECT_LT(gast, ERFA_D2PI);
        const double d_st = angle_diff(gast, gmst + eqeq);
        wst.add(d_st);
        ASSERT_LT(d_st, 5e-12) << tt;
        const double d_sa = angle_diff(gast, eraGst06a(ut1, 0.0, tt, 0.0));
        wsa.add(d_sa);
        ASSERT_LT(d_sa, 1e-14) << tt;
    }
}

// The two-part entry points over 1900-2100, each date split three ways
// (Julian date and zero, whole day and fraction, 2400000.5 and the modified
// Julian date) as ERFA takes them.  The Earth rotation angle and GMST
// agree with eraEra00 and eraGmst06 to a few units of the last place
// (3e-16 rad), GAST with eraGst06a to far below 0.1 microarcsecond
// (5e-13 rad), whichever way the date is split.
TEST(ModernModels, TwoPartDatesAgreeWithErfa) {
    Worst we("ERA two-part vs eraEra00"), wg("GMST two-part vs eraGmst06"),
        wsa("GAST two-part vs eraGst06a");
    const double h2r = ERFA_D2PI / 24.0;
    for (int i = 0; i < DATES; ++i) {
        const double tt = date(i) + 0.000123456789 * (i % 13);
        const double whole = std::floor(tt - 0.5) + 0.5;
        const double splits[3][2] = {{tt, 0.0}, {whole, tt - whole}, {2400000.5, tt - 2400000.5}};
        for (const auto &sp : splits) {
            const double ua = sp[0], ub = sp[1] - 64.184 / 86400.0;
            const double d_era = angle_diff(velkar_era_2part(ua, ub), eraEra00(ua, ub));
            we.add(d_era);
            ASSERT_LT(d_era, 1e-15) << tt;
            const double gmst = eraGmst06(ua, ub, sp[0], sp[1]);
            const double d_gmst =
                angle_diff(velkar_gmst_2006_2part(ua, ub, sp[0], sp[1]) * h2r, gmst);
            wg.add(d_gmst);
            ASSERT_LT(d_gmst, 3e-15) << tt;
            const double gast = velkar_gast_2006_2part(ua, ub, sp[0], sp[1]) * h2r;
            const double d_sa = angle_diff(gast, eraGst06a(ua, ub, sp[0], sp[1]));
            wsa.add(d_sa);
            ASSERT_LT(d_sa, 1e-14) << tt;
        }
    }
}

// With celestial-pole offsets dX, dY the matrix must move as the CIO route
// moves when X + dX, Y + dY replace X, Y (eraC2ixys with eraS06, turned from
// the CIO to the equinox by the equation of the origins); the equation of
// the equinoxes moves by the offset in longitude times cos(eps_A).  The two
// routes differ by the model at 1e-12 rad (see above), so the changes made
// by the offsets are compared.
TEST(ModernModels, CelestialPoleOffsetsAsInTheCioRoute) {
    const double offsets[][2] = {{0.0003, -0.0002}, {-0.0005, 0.0004}, {0.01, 0.02}};
    auto cio_route = [](double tt, double dx, double dy, double eo, double out[3][3]) {
        double x, y;
        eraXy06(tt, 0.0, &x, &y);
        x += dx * ERFA_DAS2R;
        y += dy * ERFA_DAS2R;
        eraC2ixys(x, y, eraS06(tt, 0.0, x, y), out);
        // The true equinox lies at the equation of the origins from the
        // CIO: the equinox-based matrix is R3(EO) times the CIO-based one.
        eraRz(eo, out);
    };
    double worst = 0.0;
    for (const auto &o : offsets) {
        for (int i = 0; i < DATES; i += 50) {
            const double tt = date(i);
            double r0[3][3], r1[3][3], c0[3][3], c1[3][3];
            velkar_cel_pole_2006(0.0, 0.0);
            velkar_bpn_2006(tt, r0);
            const double ee0 = velkar_ee_2006(tt);
            velkar_cel_pole_2006(o[0], o[1]);
            velkar_bpn_2006(tt, r1);
            const double ee1 = velkar_ee_2006(tt);
            double x, y;
            eraXy06(tt, 0.0, &x, &y);
            const double eo0 = eraEors(r0, eraS06(tt, 0.0, x, y));
            cio_route(tt, 0.0, 0.0, eo0, c0);
            cio_route(tt, o[0], o[1], eo0 - (ee1 - ee0) * ERFA_D2PI / 86400.0, c1);
            double d = 0.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    d = std::fmax(d, std::fabs((r1[a][b] - r0[a][b]) - (c1[a][b] - c0[a][b])));
            // The conversion of the IERS Conventions is of first order: it
            // leaves out the products of the offsets with the nutation
            // (the true obliquity differs from the mean one by up to 5e-5
            // rad), measured at up to 4e-4 of the offsets.
            const double size = std::hypot(o[0], o[1]) * ERFA_DAS2R;
            worst = std::fmax(worst, d / size);
            ASSERT_LT(d, 1e-3 * size) << tt << " " << o[0];

            double ddp, dde;
            velkar_pole_offsets_2006(tt, o[0], o[1], &ddp, &dde);
            // The equation of the equinoxes is GAST less GMST, so it moves
            // as the equation of the origins does: by the correction in
            // longitude times the cosine of the obliquity, to the same
            // first order as the conversion above (5e-5 of it measured).
            const double expect = ddp * std::cos(velkar_mean_obliquity_2006(tt)) / 15.0;
            EXPECT_NEAR(ee1 - ee0, expect, 1e-15 + 1e-4 * std::fabs(expect)) << tt;
        }
    }
    velkar_cel_pole_2006(0.0, 0.0);
    std::printf("bpn change by pole offsets vs CIO route: worst %.3g\n", worst);
}

// The precession quantities behind the conversion of the offsets.
TEST(ModernModels, PoleOffsetConversionNearItsFirstOrderForm) {
    for (double tt : {2415020.5, 2451545.0, 2488069.5}) {
        double ddp, dde;
        velkar_pole_offsets_2006(tt, 0.001, 0.002, &ddp, &dde);
        const double se = std::sin(velkar_mean_obliquity_2006(tt));
        // The cross terms are psi_A cos(eps_0) - chi_A, about 0.022 rad per
        // century.
        const double c = std::fabs((tt - 2451545.0) / 36525.0) * 0.03 + 1e-15;
        EXPECT_NEAR(ddp * se, 0.001, 0.002 * c) << tt;
        EXPECT_NEAR(dde, 0.002, 0.001 * c) << tt;
    }
    double ddp, dde;
    velkar_pole_offsets_2006(2451545.0, 0.001, 0.002, &ddp, &dde);
    EXPECT_DOUBLE_EQ(dde, 0.002);
}

// Dates that are not numbers, or infinite, give results that are not
// numbers (never a crash or a stale value); far dates stay finite.
TEST(ModernModels, DatesThatAreNotNumbers) {
    for (double tt : {(double)NAN, (double)INFINITY, -(double)INFINITY}) {
        double dp, de, r[3][3];
        velkar_nutation_2000a(tt, &dp, &de);
        EXPECT_TRUE(std::isnan(dp) && std::isnan(de)) << tt;
        velkar_bpn_2006(tt, r);
        EXPECT_TRUE(std::isnan(r[0][0])) << tt;
        EXPECT_TRUE(std::isnan(velkar_gast_2006(tt, tt))) << tt;
        EXPECT_TRUE(std::isnan(velkar_era(tt))) << tt;
    }
    // 740000 years from J2000.0 (the checked path of the series): finite.
    double dp, de;
    velkar_nutation_2000a(2451545.0 + 200.0 * 36525.0 * 37.0, &dp, &de);
    EXPECT_TRUE(std::isfinite(dp) && std::isfinite(de));
}

TEST(ModernModels, ModelChoiceAndItsBounds) {
    EXPECT_EQ(velkar_model(), VELKAR_MODEL_IAU1980);
    EXPECT_EQ(velkar_set_model(VELKAR_MODEL_IAU2006), 0);
    EXPECT_EQ(velkar_model(), VELKAR_MODEL_IAU2006);
    EXPECT_EQ(velkar_set_model(7), 1);
    EXPECT_EQ(velkar_model(), VELKAR_MODEL_IAU2006);
    EXPECT_EQ(velkar_set_model(-1), 1);
    EXPECT_EQ(velkar_model(), VELKAR_MODEL_IAU2006);
    EXPECT_EQ(velkar_set_model(VELKAR_MODEL_IAU1980), 0);
    EXPECT_EQ(velkar_model(), VELKAR_MODEL_IAU1980);
}

}  // namespace

#endif

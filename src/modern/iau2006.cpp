// IAU 2006 precession (Fukushima-Williams angles), frame bias, the matrix
// from the GCRS to the true equator and equinox of date, the Earth rotation
// angle, the IAU 2006 mean and apparent sidereal times and the equation of
// the equinoxes with its complementary terms; the celestial-pole offsets dX,
// dY.  Numbers from the IERS Conventions 2010, chapter 5.
#include <atomic>
#include <cmath>

#include "math/trig.h"
#include "modern/bpn_lanes.h"
#include "modern/modern.h"
#include "support/constants.h"
#include "support/dispatch.h"
#include "support/thread_cache.h"
#include "velkar.h"

namespace {

using velkar::constants::DAYS_PER_CENTURY;
using velkar::constants::J2000;
using velkar::constants::RADIANS_PER_ARCSEC;
using velkar::constants::TWO_PI;

// Celestial-pole offsets dX, dY (arcseconds) in force; set by
// velkar_cel_pole_2006.  Process-wide: a change is seen by the next call of
// every thread (the modern angles of every thread's kept date are keyed on
// the offsets they were made with).
std::atomic<double> POLE_DX{0.0};
std::atomic<double> POLE_DY{0.0};

// Offsets that stand, in the calling thread only, in place of those in
// force: set by a batch for the row it computes (each row may carry its
// own dX, dY) and cleared after it, so that no other thread sees them.
struct RowOffsets {
    bool dx_set = false, dy_set = false;
    double dx = 0.0, dy = 0.0;
};
VELKAR_THREAD_CACHE(RowOffsets, row_offsets)

double angle_0_2pi(double a) {
    double w = std::fmod(a, TWO_PI);
    if (w < 0.0) w += TWO_PI;
    return w;
}

double angle_pm_pi(double a) {
    double w = std::fmod(a, TWO_PI);
    if (std::fabs(w) >= TWO_PI / 2.0) w -= std::copysign(TWO_PI, a);
    return w;
}

// The Fukushima-Williams angles of the IAU 2006 precession (IERS
// Conventions 2010, eq. 5.40) and the IAU 2006 mean obliquity (eq. 5.40's
// epsilon_A), radians, at t Julian centuries of TT from J2000.0.
double mean_obliquity(double t) {
    return (84381.406 +
            t * (-46.836769 +
                 t * (-0.0001831 + t * (0.00200340 + t * (-0.000000576 + t * (-0.0000000434)))))) *
           RADIANS_PER_ARCSEC;
}

void fw_angles(double t, double *gamb, double *phib, double *psib, double *epsa) {
    *gamb = (-0.052928 +
             t * (10.556378 +
                  t * (0.4932044 + t * (-0.00031238 + t * (-0.000002788 + t * 0.0000000260))))) *
            RADIANS_PER_ARCSEC;
    *phib = (84381.412819 +
             t * (-46.811016 +
                  t * (0.0511268 + t * (0.00053289 + t * (-0.000000440 + t * (-0.0000000176)))))) *
            RADIANS_PER_ARCSEC;
    *psib = (-0.041775 +
             t * (5038.481484 +
                  t * (1.5584175 + t * (-0.00018522 + t * (-0.000026452 + t * (-0.0000000148)))))) *
            RADIANS_PER_ARCSEC;
    *epsa = mean_obliquity(t);
}

// m = R1(a) m and m = R3(a) m, the rotations of the coordinate frame by a
// about the x and the z axis.
void rot_x(double s, double c, double m[3][3]) {
    for (int j = 0; j < 3; ++j) {
        const double a = m[1][j], b = m[2][j];
        m[1][j] = c * a + s * b;
        m[2][j] = -s * a + c * b;
    }
}

void rot_z(double s, double c, double m[3][3]) {
    for (int j = 0; j < 3; ++j) {
        const double a = m[0][j], b = m[1][j];
        m[0][j] = c * a + s * b;
        m[1][j] = -s * a + c * b;
    }
}

// R1(-eps) R3(-psi) R1(phib) R3(gamb): from the GCRS to the equator and
// equinox given by the four Fukushima-Williams angles.
void fw_matrix(double gamb, double phib, double psi, double eps, double m[3][3]) {
    const velkar_detail::SinCos2 a = velkar_detail::sincos2(gamb, phib);
    const velkar_detail::SinCos2 b = velkar_detail::sincos2(-psi, -eps);
    double r[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    rot_z(a.sin0, a.cos0, r);
    rot_x(a.sin1, a.cos1, r);
    rot_z(b.sin0, b.cos0, r);
    rot_x(b.sin1, b.cos1, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

// Precession quantities psi_A and chi_A of the IAU 2006 precession (IERS
// Conventions 2010, eq. 5.39 and 5.40), arcseconds.
void psi_chi(double t, double *psia, double *chia) {
    *psia = t * (5038.481507 +
                 t * (-1.0790069 + t * (-0.00114045 + t * (0.000132851 + t * (-0.0000000951)))));
    *chia = t * (10.556403 +
                 t * (-2.3814292 + t * (-0.00121197 + t * (0.000170663 + t * (-0.0000000560)))));
}

// Celestial-pole offsets dX, dY (arcseconds) as corrections to the
// nutation in longitude and obliquity (arcseconds), by inverting the IERS
// Conventions 2010 eq. 5.27:
//   dX = ddpsi sin(eps_A) + (psi_A cos(eps_0) - chi_A) ddeps
//   dY = ddeps - (psi_A cos(eps_0) - chi_A) ddpsi sin(eps_A)
void offsets_to_nutation(double t, double epsa, double dx, double dy, double *ddpsi,
                         double *ddeps) {
    double psia, chia;
    psi_chi(t, &psia, &chia);
    const double k = (psia * std::cos(84381.406 * RADIANS_PER_ARCSEC) - chia) * RADIANS_PER_ARCSEC;
    const double d = 1.0 + k * k;
    *ddpsi = (dx - k * dy) / d / std::sin(epsa);
    *ddeps = (dy + k * dx) / d;
}

double centuries(double tt) { return (tt - J2000) / DAYS_PER_CENTURY; }

// Earth rotation angle (IERS Conventions 2010, eq. 5.15), radians.
double era(double ut1) {
    const double f = std::fmod(ut1, 1.0);
    const double tu = ut1 - J2000;
    return angle_0_2pi(TWO_PI * (f + 0.7790572732640 + 0.00273781191135448 * tu));
}

// The same of the UT1 date ut1a + ut1b: the fractions of a day of the two
// parts are taken apart, so that a date split as whole day and fraction
// keeps the angle to the last bits of the fraction (one double of a Julian
// date resolves 40 microseconds, 0.6 mas of rotation).
double era(double ut1a, double ut1b) {
    const double f = std::fmod(ut1a, 1.0) + std::fmod(ut1b, 1.0);
    const double tu = (ut1a - J2000) + ut1b;
    return angle_0_2pi(TWO_PI * (f + 0.7790572732640 + 0.00273781191135448 * tu));
}

// The polynomial part of the IAU 2006 Greenwich mean sidereal time
// (eq. 5.32) at t Julian centuries of TT, radians.
double gmst_polynomial(double t) {
    return (0.014506 +
            t * (4612.156534 +
                 t * (1.3915817 + t * (-0.00000044 + t * (-0.000029956 + t * (-0.0000000368)))))) *
           RADIANS_PER_ARCSEC;
}

// IAU 2006 Greenwich mean sidereal time (eq. 5.32), radians.
double gmst(double ut1, double t) { return angle_0_2pi(era(ut1) + gmst_polynomial(t)); }

constexpr double RAD2HOURS = 24.0 / TWO_PI;

// The matrix of the rotation from the GCRS to the true equator and equinox
// of the angles a.
void bpn_matrix(const velkar_modern::DateAngles &a, double m[3][3]) {
    fw_matrix(a.gamb, a.phib, a.psib + a.dpsi, a.epsa + a.deps, m);
}

// The angles of date but the complementary terms (eect 0) at t Julian
// centuries of TT from J2000.0, from the IAU 2000A series psi, eps (0.1
// microarcsecond) of that date and the celestial-pole offsets dx, dy
// (arcseconds).
velkar_modern::DateAngles angles_of_series(double t, double psi, double eps, double dx, double dy) {
    velkar_modern::DateAngles a;
    fw_angles(t, &a.gamb, &a.phib, &a.psib, &a.epsa);
    double dp, de;
    velkar_modern::adjusted_2006(t, psi, eps, &dp, &de);
    if (dx != 0.0 || dy != 0.0) {
        double ddp, dde;
        offsets_to_nutation(t, a.epsa, dx, dy, &ddp, &dde);
        dp = dp + ddp;
        de = de + dde;
    }
    a.dpsi = dp * RADIANS_PER_ARCSEC;
    a.deps = de * RADIANS_PER_ARCSEC;
    a.eect = 0.0;
    return a;
}

}  // namespace

namespace velkar_modern {

DateAngles date_angles(double tt, bool with_eect) {
    double dx, dy;
    pole_offsets(&dx, &dy);
    return date_angles(tt, with_eect, dx, dy);
}

DateAngles date_angles(double tt, bool with_eect, double dx, double dy) {
    const double t = centuries(tt);
    double psi, eps;
    series_2000a(t, &psi, &eps);
    DateAngles a = angles_of_series(t, psi, eps, dx, dy);
    a.eect = with_eect ? eect_2006(t) * RADIANS_PER_ARCSEC : 0.0;
    return a;
}

void bpn_of4_base(const DateAngles a[4], Rotation r[4]) { bpn::bpn_lanes(a, r); }

void bpn_of4(const DateAngles a[4], Rotation r[4]) {
    static const auto build = velkar::support::choose_build(bpn_of4_base, bpn_of4_avx2);
    build(a, r);
}

void bpn_rotations4(const double tt[4], const double dx[4], const double dy[4],
                    DateAngles angles[4], Rotation bpn[4]) {
    double t[4], psi[4], eps[4];
    for (int l = 0; l < 4; ++l) t[l] = centuries(tt[l]);
    series_2000a4(t, psi, eps);
    for (int l = 0; l < 4; ++l) angles[l] = angles_of_series(t[l], psi[l], eps[l], dx[l], dy[l]);
    bpn_of4(angles, bpn);
}

double eect_radians(double tt) { return eect_2006(centuries(tt)) * RADIANS_PER_ARCSEC; }

Rotation bpn_of(const DateAngles &a) {
    double m[3][3];
    bpn_matrix(a, m);
    return bpn::rotation_from(m);
}

void pole_offsets(double *dx, double *dy) {
    const RowOffsets &r = row_offsets();
    *dx = r.dx_set ? r.dx : POLE_DX.load(std::memory_order_relaxed);
    *dy = r.dy_set ? r.dy : POLE_DY.load(std::memory_order_relaxed);
}

RowPoleOffsets::RowPoleOffsets(const double *dx, const double *dy) {
    RowOffsets &r = row_offsets();
    r.dx_set = dx != nullptr;
    r.dy_set = dy != nullptr;
    r.dx = dx != nullptr ? *dx : 0.0;
    r.dy = dy != nullptr ? *dy : 0.0;
}

RowPoleOffsets::~RowPoleOffsets() {
    RowOffsets &r = row_offsets();
    r.dx_set = false;
    r.dy_set = false;
}

double equation_of_origins(double tt, const Rotation &r) {
    return equation_of_origins(r, cio_locator_2006(centuries(tt), r.xz, r.yz));
}

double gast_of(double ut1, double eo) { return angle_0_2pi(era(ut1) - eo) * RAD2HOURS; }

double gast_radians(double ut1a, double ut1b, double eo) {
    return angle_0_2pi(era(ut1a, ut1b) - eo);
}

}  // namespace velkar_modern

extern "C" {

void velkar_precession_angles_2006(double tt, double *gamb, double *phib, double *psib,
                                   double *epsa) {
    fw_angles(centuries(tt), gamb, phib, psib, epsa);
}

double velkar_mean_obliquity_2006(double tt) { return mean_obliquity(centuries(tt)); }

void velkar_frame_bias_2006(double r[3][3]) {
    double g, p, s, e;
    fw_angles(0.0, &g, &p, &s, &e);
    fw_matrix(g, p, s, e, r);
}

void velkar_bias_precession_2006(double tt, double r[3][3]) {
    double g, p, s, e;
    fw_angles(centuries(tt), &g, &p, &s, &e);
    fw_matrix(g, p, s, e, r);
}

void velkar_precession_2006(double tt, double r[3][3]) {
    double rbp[3][3], rb[3][3];
    velkar_bias_precession_2006(tt, rbp);
    velkar_frame_bias_2006(rb);
    // rbp times the transpose of rb.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = rbp[i][0] * rb[j][0] + rbp[i][1] * rb[j][1] + rbp[i][2] * rb[j][2];
}

void velkar_bpn_2006(double tt, double r[3][3]) {
    bpn_matrix(velkar_modern::date_angles(tt, false), r);
}

void velkar_cel_pole_2006(double dx, double dy) {
    POLE_DX.store(dx, std::memory_order_relaxed);
    POLE_DY.store(dy, std::memory_order_relaxed);
}

void velkar_pole_offsets_2006(double tt, double dx, double dy, double *ddpsi, double *ddeps) {
    const double t = centuries(tt);
    offsets_to_nutation(t, mean_obliquity(t), dx, dy, ddpsi, ddeps);
}

double velkar_era(double ut1) { return era(ut1); }

double velkar_gmst_2006(double ut1, double tt) { return gmst(ut1, centuries(tt)) * RAD2HOURS; }

double velkar_ee_2006(double tt) {
    // GAST less GMST at one date: the Earth rotation angle, common to the
    // two, drops out, leaving minus the equation of the origins less the
    // polynomial of the mean sidereal time.  So GMST plus this is the
    // CIO-based GAST of velkar_gast_2006 to the rounding, where the series
    // of the equinox-based equation (nutation in longitude times the cosine
    // of the obliquity, plus the complementary terms) differs from it by
    // the models, up to 3.6e-12 rad at 1900 and 2100.
    const velkar_modern::Rotation r = velkar_modern::bpn_of(velkar_modern::date_angles(tt, false));
    const double eo = velkar_modern::equation_of_origins(tt, r);
    // Radians to seconds of time.
    return angle_pm_pi(-eo - gmst_polynomial(centuries(tt))) * RAD2HOURS * 3600.0;
}

double velkar_gast_2006(double ut1, double tt) {
    const velkar_modern::Rotation r = velkar_modern::bpn_of(velkar_modern::date_angles(tt, false));
    return velkar_modern::gast_of(ut1, velkar_modern::equation_of_origins(tt, r));
}

double velkar_era_2part(double ut1a, double ut1b) { return era(ut1a, ut1b); }

double velkar_gmst_2006_2part(double ut1a, double ut1b, double tta, double ttb) {
    const double t = ((tta - J2000) + ttb) / DAYS_PER_CENTURY;
    return angle_0_2pi(era(ut1a, ut1b) + gmst_polynomial(t)) * RAD2HOURS;
}

double velkar_gast_2006_2part(double ut1a, double ut1b, double tta, double ttb) {
    // The angles of date move by far less than a microarcsecond over the
    // resolution of one double of a TT date: they take its sum.
    const double tt = tta + ttb;
    const velkar_modern::Rotation r = velkar_modern::bpn_of(velkar_modern::date_angles(tt, false));
    return velkar_modern::gast_radians(ut1a, ut1b, velkar_modern::equation_of_origins(tt, r)) *
           RAD2HOURS;
}

}  // extern "C"

// Rotation matrices of the places, kept for the last date.  The elements
// are formed exactly as precession and nutate form them, so that applying
// a kept matrix gives their results to the last bit; only the sines,
// cosines and products of a repeated date are saved.
#include "places/rotations.h"

#include <cmath>

#include "velkar.h"

#include "earth_orientation/tilt_internal.h"

namespace {

struct Matrix {
    double xx, yx, zx, xy, yy, zy, xz, yz, zz;
};

inline void apply(const Matrix &m, const double pos[3], double pos_out[3]) {
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = m.xx * p0 + m.yx * p1 + m.zx * p2;
    pos_out[1] = m.xy * p0 + m.yy * p1 + m.zy * p2;
    pos_out[2] = m.xz * p0 + m.yz * p1 + m.zz * p2;
}

// IAU 1976 precession from the mean equator and equinox of T0 to those of
// PREC_TDB.  A date that is not a number never matches, and rebuilds.
bool PREC_FILLED = false;
double PREC_TDB = 0.0;
Matrix PREC;

void build_precession(double jd_to) {
    const double jd_from = T0;
    const double tc = (jd_from - T0) / 36525.0;
    const double t = (jd_to - jd_from) / 36525.0;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double tc2 = tc * tc;
    const double a = (2306.2181 + 1.39656 * tc - 0.000139 * tc2) * t;
    const double zeta = a + (0.30188 - 0.000344 * tc) * t2 + 0.017998 * t3;
    const double z = a + (1.09468 + 6.6e-05 * tc) * t2 + 0.018203 * t3;
    const double theta = (2004.3109 - 0.8533 * tc - 0.000217 * tc2) * t +
                         (-0.42665 - 0.000217 * tc) * t2 - 0.041833 * t3;
    const double zeta_r = zeta / RAD2SEC;
    const double z_r = z / RAD2SEC;
    const double theta_r = theta / RAD2SEC;
    const double szeta = std::sin(zeta_r), czeta = std::cos(zeta_r);
    const double sz = std::sin(z_r), cz = std::cos(z_r);
    const double stheta = std::sin(theta_r), ctheta = std::cos(theta_r);
    PREC.xx = czeta * ctheta * cz - szeta * sz;
    PREC.yx = -szeta * ctheta * cz - czeta * sz;
    PREC.zx = -stheta * cz;
    PREC.xy = czeta * ctheta * sz + szeta * cz;
    PREC.yy = -szeta * ctheta * sz + czeta * cz;
    PREC.zy = -stheta * sz;
    PREC.xz = czeta * stheta;
    PREC.yz = -szeta * stheta;
    PREC.zz = ctheta;
}

// Nutation, mean to true, for the obliquities and nutation in longitude
// NUT_KEY (mean obliquity, true obliquity in degrees; nutation in
// longitude in arcseconds) as earthtilt gave them.
bool NUT_FILLED = false;
double NUT_KEY[3] = {0.0, 0.0, 0.0};
Matrix NUT;

void build_nutation(double mean_obliq, double true_obliq, double nut_lon) {
    const double eps = mean_obliq * DEG2RAD;
    const double epst = true_obliq * DEG2RAD;
    const double psi = nut_lon / RAD2SEC;
    const double cobm = std::cos(eps), sobm = std::sin(eps);
    const double cobt = std::cos(epst), sobt = std::sin(epst);
    const double cpsi = std::cos(psi), spsi = std::sin(psi);
    NUT.xx = cpsi;
    NUT.yx = -spsi * cobm;
    NUT.zx = -spsi * sobm;
    NUT.xy = spsi * cobt;
    NUT.yy = cpsi * cobm * cobt + sobm * sobt;
    NUT.zy = cpsi * sobm * cobt - cobm * sobt;
    NUT.xz = spsi * sobt;
    NUT.yz = cpsi * cobm * sobt - sobm * cobt;
    NUT.zz = cpsi * sobm * sobt + cobm * cobt;
}

}  // namespace

namespace velkar_places {

void precess_from_t0(double tdb, const double pos[3], double pos_out[3]) {
    if (!PREC_FILLED || !(tdb == PREC_TDB)) {
        build_precession(tdb);
        PREC_TDB = tdb;
        PREC_FILLED = true;
    }
    apply(PREC, pos, pos_out);
}

void nutate_to_true(double tdb, const double pos[3], double pos_out[3]) {
    double mean_obliq, true_obliq, nut_lon;
    velkar_orient::tilt_for_rotation(tdb, &mean_obliq, &true_obliq, &nut_lon);
    if (!NUT_FILLED || !(mean_obliq == NUT_KEY[0] && true_obliq == NUT_KEY[1] &&
                         nut_lon == NUT_KEY[2])) {
        build_nutation(mean_obliq, true_obliq, nut_lon);
        NUT_KEY[0] = mean_obliq;
        NUT_KEY[1] = true_obliq;
        NUT_KEY[2] = nut_lon;
        NUT_FILLED = true;
    }
    apply(NUT, pos, pos_out);
}

}  // namespace velkar_places

// The rotating Earth: an observer's geocentric position and velocity,
// polar motion, rotation by the sidereal angle, and the chain from the
// Earth-fixed frame to the mean equator and equinox of J2000.0.
#include <cmath>

#include "velkar.h"

extern "C" {

void terra(const site_info *location, double sidereal_hours, double site_pos[3],
           double site_vel[3]) {
    // Square of (1 - flattening): ratio of polar to equatorial radius,
    // squared.
    const double df2 = (1.0 - F) * (1.0 - F);

    const double phi = location->latitude * DEG2RAD;
    const double sinphi = std::sin(phi), cosphi = std::cos(phi);
    const double c = 1.0 / std::sqrt(df2 * sinphi * sinphi + cosphi * cosphi);
    const double h = location->height / 1000.0;

    // Local sidereal angle.
    const double st = (15.0 * sidereal_hours + location->longitude) * DEG2RAD;
    const double sinst = std::sin(st), cosst = std::cos(st);

    const double ach = EARTHRAD * c + h;
    const double ash = df2 * c * EARTHRAD + h;

    // Position in km and velocity in km/s from the rotation alone.
    const double pos[3] = {cosphi * ach * cosst, cosphi * ach * sinst, ash * sinphi};
    const double vel[3] = {-OMEGA * ach * cosphi * sinst, OMEGA * ach * cosphi * cosst, 0.0};

    for (int i = 0; i < 3; ++i) {
        site_pos[i] = pos[i] / KMAU;
        site_vel[i] = vel[i] / KMAU * 86400.0;
    }
}

void wobble(double x, double y, const double pos[3], double pos_out[3]) {
    const double xr = x / RAD2SEC;
    const double yr = y / RAD2SEC;
    // Read the input first, so that pos_out may be the same array as pos.
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = p0 - xr * p2;
    pos_out[1] = p1 + yr * p2;
    pos_out[2] = p2 + (xr * p0 - yr * p1);
}

void spin(double sidereal_hours, const double pos[3], double pos_out[3]) {
    const double a = sidereal_hours * 15.0 * DEG2RAD;
    const double ca = std::cos(a), sa = std::sin(a);
    // Read the input first, so that pos_out may be the same array as pos.
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = ca * p0 - sa * p1;
    pos_out[1] = sa * p0 + ca * p1;
    pos_out[2] = p2;
}

void pnsw(double tjd, double sidereal_hours, double x, double y, const double pos[3],
          double pos_out[3]) {
    double tdb = 0.0;
    if (tjd != 0.0) {
        double tt_jd, tdb_minus_tt;
        tdb2tdt(tjd, &tt_jd, &tdb_minus_tt);
        tdb = tjd + tdb_minus_tt / 86400.0;
    }

    // Each step works on a copy and is skipped when its input is exactly
    // zero (a value that is not a number counts as nonzero).
    double vp[3] = {pos[0], pos[1], pos[2]};
    if (!(x == 0.0 && y == 0.0)) {
        const double in[3] = {vp[0], vp[1], vp[2]};
        wobble(x, y, in, vp);
    }

    double vr[3] = {vp[0], vp[1], vp[2]};
    if (sidereal_hours != 0.0) spin(sidereal_hours, vp, vr);

    if (tjd == 0.0) {
        for (int i = 0; i < 3; ++i) pos_out[i] = vr[i];
        return;
    }

    double vm[3];
    nutate(tdb, FN1, vr, vm);
    precession(tdb, vm, T0, pos_out);
}

}  // extern "C"

// Horizon coordinates of a direction of date at a site: the local frame
// of the site on the true equator and equinox of date, which depends on
// the date and the site alone, and the zenith distance, azimuth and
// refraction of one direction in it.  equ2hor is the two in turn; the
// batch horizon places build the frame once for all their stars.
// Internal to the library.
#ifndef VELKAR_HORIZON_HORIZON_H
#define VELKAR_HORIZON_HORIZON_H

#include <cmath>

#include "earth_orientation/sidereal.h"
#include "modern/modern.h"
#include "velkar.h"

namespace velkar_horizon {

// Passes of the refraction iteration.  Real atmospheres settle to 5e-5
// degrees within 12 passes over the whole computing range (9 for 1010 mbar
// and 10 C; 12 for 1085 mbar and -90 C, near the horizon, where the
// refraction changes by about 0.3 degree per degree of zenith distance).
// The bound leaves ample room for that and stops sites whose pressure and
// temperature make the iteration cycle or diverge.
constexpr int REFRACTION_MAX_PASSES = 50;

// The factor of Bennett's formula for the atmosphere of refr_mode: 2 the
// site's pressure (mbar) over its temperature (K), any other mode a
// standard atmosphere at the site's height; times 0.28.
inline double atmosphere(const site_info *location, short refr_mode) {
    double p, t;
    if (refr_mode == 2) {
        p = location->pressure;
        t = 273.0 + location->temperature;
    } else {
        p = 1010.0 * std::exp(-location->height / 9100.0);
        t = 283.0;
    }
    return p * 0.28 / t;
}

// Refraction in degrees at zenith distance zd (degrees) in the atmosphere
// `atm` (above): Bennett's formula, 0 outside [0.1, 91].
inline double refraction(double atm, double zd) {
    if (zd < 0.1 || zd > 91.0) return 0.0;
    const double h = 90.0 - zd;
    const double r = 0.016667 / std::tan((h + 7.31 / (h + 4.4)) * DEG2RAD);
    return atm * r;
}

// The site's local zenith, north and west on the true equator and equinox
// of the date, and its atmosphere.
struct Frame {
    double uz[3], un[3], uw[3];
    short refr_mode;
    double atm;  // with refr_mode not 0
};

// The frame at TT date tjd with TT - UT1 delta_t (seconds) and pole
// offsets x, y (arcseconds), under the model in force; under the modern
// models the date is tjd + low (low the part of a two-part date that one
// double drops, or 0), which reaches the Earth rotation angle.
inline void frame_at(double tjd, double delta_t, double x, double y, const site_info *location,
                     short refr_mode, Frame &f, double low = 0.0) {
    const double ujd = tjd - delta_t / 86400.0;

    double tt_unused, tdb_minus_tt;
    tdb2tdt(tjd, &tt_unused, &tdb_minus_tt);
    const double tdb = tjd + tdb_minus_tt / 86400.0;
    double mean_obliq, true_obliq, eq_eq, nut_lon, nut_obl;
    earthtilt(tdb, &mean_obliq, &true_obliq, &eq_eq, &nut_lon, &nut_obl);

    // Greenwich apparent sidereal time (IAU 1982 mean sidereal time plus the
    // equation of the equinoxes) of the UT1 date, with a zero low part.
    // Under the modern models: the IAU 2006 sidereal time instead, of the
    // UT1 date in two parts (TT date and -(TT - UT1)).
    const bool modern = velkar_modern::modern_model();
    const double gast = modern ? velkar_modern::gast_hours(tjd, low - delta_t / 86400.0, tdb)
                               : velkar_orient::sidereal_hours(ujd, 0.0, eq_eq);

    // Local zenith, north and west in the Earth-fixed frame ...
    const double phi = location->latitude * DEG2RAD;
    const double lam = location->longitude * DEG2RAD;
    const double sinlat = std::sin(phi), coslat = std::cos(phi);
    const double sinlon = std::sin(lam), coslon = std::cos(lam);
    const double uze[3] = {coslat * coslon, coslat * sinlon, sinlat};
    const double une[3] = {-sinlat * coslon, -sinlat * sinlon, coslat};
    const double uwe[3] = {sinlon, -coslon, 0.0};

    // ... and in the true equator and equinox of the date.  Under the
    // modern models polar motion is the full rotation with the TIO locator
    // s' (IERS Conventions 2010, eq. 5.3), as for the observer's site.
    if (modern) {
        velkar_modern::itrs_to_tirs(tjd, x, y, uze, f.uz);
        velkar_modern::itrs_to_tirs(tjd, x, y, une, f.un);
        velkar_modern::itrs_to_tirs(tjd, x, y, uwe, f.uw);
        spin(gast, f.uz, f.uz);
        spin(gast, f.un, f.un);
        spin(gast, f.uw, f.uw);
    } else {
        pnsw(0.0, gast, x, y, uze, f.uz);
        pnsw(0.0, gast, x, y, une, f.un);
        pnsw(0.0, gast, x, y, uwe, f.uw);
    }
    f.refr_mode = refr_mode;
    f.atm = refr_mode != 0 ? atmosphere(location, refr_mode) : 0.0;
}

// The refracted place of the direction p (unit vector of ra, dec) seen at
// zenith distance zd0 without and zd with the refraction refr (degrees):
// it lies in the vertical plane of the object and the zenith, refr closer
// to the zenith.
inline void refracted_place(const Frame &f, const double p[3], double zd0, double zd, double refr,
                            double *ra_refr, double *dec_refr) {
    const double cosr = std::cos(refr * DEG2RAD);
    const double rlen = std::sin(zd0 * DEG2RAD) / std::sin(zd * DEG2RAD);
    const double prlen = std::sqrt(1.0 + rlen * rlen - 2.0 * rlen * cosr);
    double pr[3];
    for (int j = 0; j < 3; ++j) pr[j] = (prlen * f.uz[j] + p[j]) / rlen;
    const double q = std::sqrt(pr[0] * pr[0] + pr[1] * pr[1]);
    if (q > 0.0) *ra_refr = std::atan2(pr[1], pr[0]) * RAD2DEG / 15.0;
    if (*ra_refr < 0.0) *ra_refr += 24.0;
    if (*ra_refr >= 24.0) *ra_refr -= 24.0;
    *dec_refr = std::atan2(pr[2], q) * RAD2DEG;
}

// Zenith distance, azimuth and refracted place of the direction ra
// (hours), dec (degrees) of date in the frame f, as equ2hor describes
// them (*azimuth is kept at the zenith and nadir).
inline void to_horizon(const Frame &f, double ra, double dec, double *zenith_dist, double *azimuth,
                       double *ra_refr, double *dec_refr) {
    *ra_refr = ra;
    *dec_refr = dec;

    const double alpha = ra * 15.0 * DEG2RAD;
    const double delta = dec * DEG2RAD;
    const double cosdc = std::cos(delta);
    const double p[3] = {cosdc * std::cos(alpha), cosdc * std::sin(alpha), std::sin(delta)};

    const double pz = p[0] * f.uz[0] + p[1] * f.uz[1] + p[2] * f.uz[2];
    const double pn = p[0] * f.un[0] + p[1] * f.un[1] + p[2] * f.un[2];
    const double pw = p[0] * f.uw[0] + p[1] * f.uw[1] + p[2] * f.uw[2];
    const double proj = std::sqrt(pn * pn + pw * pw);

    // Straight up or down the azimuth is undefined and the caller's value
    // stays; a direction that is not a number has no azimuth either.
    if (proj > 0.0) {
        *azimuth = -std::atan2(pw, pn) * RAD2DEG;
    } else if (std::isnan(proj)) {
        *azimuth = proj;
    }
    if (*azimuth < 0.0) *azimuth += 360.0;
    if (*azimuth >= 360.0) *azimuth -= 360.0;

    *zenith_dist = std::atan2(proj, pz) * RAD2DEG;

    if (f.refr_mode == 0) return;

    // Refraction is evaluated at the refracted zenith distance itself, so
    // it is found by iteration, starting from the unrefracted one.
    const double zd0 = *zenith_dist;
    double zz = zd0;
    double refr = 0.0;
    double zd = zd0;
    bool settled = false;
    for (int pass = 0; pass < REFRACTION_MAX_PASSES; ++pass) {
        refr = refraction(f.atm, zz);
        zd = zd0 - refr;
        const double change = std::fabs(zd - zz);
        if (change <= 5e-05 || std::isnan(change)) {
            settled = true;
            break;
        }
        zz = zd;
    }
    if (!settled) {
        // No refracted direction exists for this atmosphere (the site's
        // pressure and temperature are not physical): the observed zenith
        // distance is not a number and the place is not displaced.
        *zenith_dist = NAN;
        return;
    }
    *zenith_dist = zd;
    if (refr > 0.0 && zd > 0.01) refracted_place(f, p, zd0, zd, refr, ra_refr, dec_refr);
}

}  // namespace velkar_horizon

#endif

// Zenith distance and azimuth at an observer's site, with atmospheric
// refraction from Bennett's formula scaled by pressure and temperature.
#include <cmath>

#include "earth_orientation/sidereal.h"
#include "modern/modern.h"
#include "velkar.h"

namespace {

// Passes of the refraction iteration of equ2hor.  Real atmospheres settle
// to 5e-5 degrees within 12 passes over the whole computing range (9 for
// 1010 mbar and 10 C; 12 for 1085 mbar and -90 C, near the horizon, where
// the refraction changes by about 0.3 degree per degree of zenith
// distance).  The bound leaves ample room for that and stops sites whose
// pressure and temperature make the iteration cycle or diverge.
constexpr int REFRACTION_MAX_PASSES = 50;

// Refraction in degrees at zenith distance zd (degrees): 0 outside
// [0.1, 91]; mode 2 takes the site's pressure and temperature, any other
// mode a standard atmosphere at the site's height.
inline double refraction_at(const site_info *location, short refr_mode, double zd) {
    if (zd < 0.1 || zd > 91.0) return 0.0;
    double p, t;
    if (refr_mode == 2) {
        p = location->pressure;
        t = 273.0 + location->temperature;
    } else {
        p = 1010.0 * std::exp(-location->height / 9100.0);
        t = 283.0;
    }
    const double h = 90.0 - zd;
    const double r = 0.016667 / std::tan((h + 7.31 / (h + 4.4)) * DEG2RAD);
    return p * 0.28 / t * r;
}

}  // namespace

extern "C" {

double refract(const site_info *location, short refr_mode, double zenith_dist) {
    return refraction_at(location, refr_mode, zenith_dist);
}

void equ2hor(double tjd, double delta_t, double x, double y, const site_info *location, double ra,
             double dec, short refr_mode, double *zenith_dist, double *azimuth, double *ra_refr,
             double *dec_refr) {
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
    const double gast = velkar_modern::modern_model()
                            ? velkar_modern::gast_hours(tjd, -delta_t / 86400.0, tdb)
                            : velkar_orient::sidereal_hours(ujd, 0.0, eq_eq);

    *ra_refr = ra;
    *dec_refr = dec;

    // Local zenith, north and west in the Earth-fixed frame.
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
    double uz[3], un[3], uw[3];
    if (velkar_modern::modern_model()) {
        velkar_modern::itrs_to_tirs(tjd, x, y, uze, uz);
        velkar_modern::itrs_to_tirs(tjd, x, y, une, un);
        velkar_modern::itrs_to_tirs(tjd, x, y, uwe, uw);
        spin(gast, uz, uz);
        spin(gast, un, un);
        spin(gast, uw, uw);
    } else {
        pnsw(0.0, gast, x, y, uze, uz);
        pnsw(0.0, gast, x, y, une, un);
        pnsw(0.0, gast, x, y, uwe, uw);
    }

    const double alpha = ra * 15.0 * DEG2RAD;
    const double delta = dec * DEG2RAD;
    const double cosdc = std::cos(delta);
    const double p[3] = {cosdc * std::cos(alpha), cosdc * std::sin(alpha), std::sin(delta)};

    const double pz = p[0] * uz[0] + p[1] * uz[1] + p[2] * uz[2];
    const double pn = p[0] * un[0] + p[1] * un[1] + p[2] * un[2];
    const double pw = p[0] * uw[0] + p[1] * uw[1] + p[2] * uw[2];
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

    if (refr_mode == 0) return;

    // Refraction is evaluated at the refracted zenith distance itself, so
    // it is found by iteration, starting from the unrefracted one.
    const double zd0 = *zenith_dist;
    double zz = zd0;
    double refr = 0.0;
    double zd = zd0;
    bool settled = false;
    for (int pass = 0; pass < REFRACTION_MAX_PASSES; ++pass) {
        refr = refraction_at(location, refr_mode, zz);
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

    if (refr > 0.0 && zd > 0.01) {
        // The refracted direction lies in the vertical plane of the object
        // and the zenith, refr closer to the zenith.
        const double cosr = std::cos(refr * DEG2RAD);
        const double rlen = std::sin(zd0 * DEG2RAD) / std::sin(zd * DEG2RAD);
        const double prlen = std::sqrt(1.0 + rlen * rlen - 2.0 * rlen * cosr);
        double pr[3];
        for (int j = 0; j < 3; ++j) pr[j] = (prlen * uz[j] + p[j]) / rlen;
        const double q = std::sqrt(pr[0] * pr[0] + pr[1] * pr[1]);
        if (q > 0.0) {
            *ra_refr = std::atan2(pr[1], pr[0]) * RAD2DEG / 15.0;
        }
        if (*ra_refr < 0.0) *ra_refr += 24.0;
        if (*ra_refr >= 24.0) *ra_refr -= 24.0;
        *dec_refr = std::atan2(pr[2], q) * RAD2DEG;
    }
}

}  // extern "C"

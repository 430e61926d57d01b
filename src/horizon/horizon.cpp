// Zenith distance and azimuth at an observer's site, with atmospheric
// refraction from Bennett's formula scaled by pressure and temperature
// (horizon/horizon.h).
#include "horizon/horizon.h"

#include "places/modern_path.h"
#include "velkar.h"

extern "C" {

// Evaluates the formula once, taking zenith_dist as already refracted; to_horizon iterates when
// starting from an unrefracted one. Mode 0 here gives the standard atmosphere, not zero
// refraction.
double refract(const site_info *location, short refr_mode, double zenith_dist) {
    // Tested first so that location is not read outside the range; a NaN passes both comparisons
    // and is returned as NaN.
    if (zenith_dist < 0.1 || zenith_dist > 91.0) return 0.0;
    return velkar_horizon::refraction(velkar_horizon::atmosphere(location, refr_mode), zenith_dist);
}

void equ2hor(double tjd, double delta_t, double x, double y, const site_info *location, double ra,
             double dec, short refr_mode, double *zenith_dist, double *azimuth, double *ra_refr,
             double *dec_refr) {
    velkar_horizon::Frame f;
    velkar_horizon::frame_at(tjd, delta_t, x, y, location, refr_mode, f);
    velkar_horizon::to_horizon(f, ra, dec, zenith_dist, azimuth, ra_refr, dec_refr);
}

void velkar_equ2hor_2part(double tt1, double tt2, double delta_t, double x, double y,
                          const site_info *location, double ra, double dec, short refr_mode,
                          double *zenith_dist, double *azimuth, double *ra_refr, double *dec_refr) {
    double low;
    // Near JD 2451545 doubles lie about 40 microseconds apart; low carries the remainder, which
    // frame_at uses only for the modern sidereal time.
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    velkar_horizon::Frame f;
    velkar_horizon::frame_at(tjd, delta_t, x, y, location, refr_mode, f, low);
    velkar_horizon::to_horizon(f, ra, dec, zenith_dist, azimuth, ra_refr, dec_refr);
}

}  // extern "C"

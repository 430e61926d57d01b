// The observer at a site on the Earth's surface, carried to the frame of the
// Earth's state.  Internal to the library.
#ifndef VELKAR_PLACES_SITE_H
#define VELKAR_PLACES_SITE_H

#include <cmath>

#include "earth_orientation/sidereal.h"
#include "modern/modern.h"
#include "velkar.h"

namespace velkar_places {

// Adds the site's geocentric position and velocity, referred to the mean
// equator and equinox of T0, to the Earth's barycentric position and
// velocity and heliocentric position (in place).  tjd is the TT date,
// tdb the TDB date of the Earth state, delta_t = TT - UT1 in seconds.
// modern: whether the modern models are chosen (read once by the caller).
inline void add_site(bool modern, double tjd, double tdb, double delta_t, const site_info *location,
                     double bary_pos[3], double bary_vel[3], double helio_pos[3]) {
    if (modern) {
        velkar_modern::add_site_2006(tjd, tdb, delta_t, location, bary_pos, bary_vel, helio_pos);
        return;
    }
    double mobl, tobl, eq_eq, dpsi, deps;
    earthtilt(tdb, &mobl, &tobl, &eq_eq, &dpsi, &deps);
    const double ujd = tjd - delta_t / 86400.0;
    const double gast = velkar_orient::sidereal_hours(ujd, 0.0, eq_eq);
    double site_pos[3], site_vel[3], tmp[3], pos0[3], vel0[3];
    terra(location, gast, site_pos, site_vel);
    nutate(tdb, FN1, site_pos, tmp);
    precession(tdb, tmp, T0, pos0);
    nutate(tdb, FN1, site_vel, tmp);
    precession(tdb, tmp, T0, vel0);
    for (int i = 0; i < 3; ++i) {
        bary_pos[i] = bary_pos[i] + pos0[i];
        bary_vel[i] = bary_vel[i] + vel0[i];
        helio_pos[i] = helio_pos[i] + pos0[i];
    }
}

inline void add_site(double tjd, double tdb, double delta_t, const site_info *location,
                     double bary_pos[3], double bary_vel[3], double helio_pos[3]) {
    add_site(velkar_modern::modern_model(), tjd, tdb, delta_t, location, bary_pos, bary_vel,
             helio_pos);
}

}  // namespace velkar_places

#endif

// The observer at a site on the Earth's surface, carried to the frame of the
// Earth's state.  Internal to the library.
#ifndef VELKAR_PLACES_SITE_H
#define VELKAR_PLACES_SITE_H

#include <cmath>

#include "earth_orientation/rotation.h"
#include "earth_orientation/sidereal.h"
#include "modern/modern.h"
#include "places/modern_path.h"
#include "velkar.h"

namespace velkar_places {

// The site's position pos0 and velocity vel0, already in the frame of the
// Earth's state, added to the Earth's barycentric position and velocity and
// heliocentric position.
inline void add_to_earth(const double pos0[3], const double vel0[3], double bary_pos[3],
                         double bary_vel[3], double helio_pos[3]) {
    for (int i = 0; i < 3; ++i) {
        bary_pos[i] = bary_pos[i] + pos0[i];
        bary_vel[i] = bary_vel[i] + vel0[i];
        helio_pos[i] = helio_pos[i] + pos0[i];
    }
}

// The Earth's rotation rate, radians a day of UT1: the rate of the Earth
// rotation angle (IERS Conventions 2010, eq. 5.15).
constexpr double ROTATION_RATE_PER_DAY = 6.283185307179586476925287 * 1.00273781191135448;

// The site under the modern models, as the IERS Conventions 2010 chapter 5
// carry a terrestrial position to the GCRS: its ITRS position (the
// ellipsoid of terra, kilometres made AU with the ephemeris file's AU),
// polar motion with s' to the terrestrial intermediate system, where the
// velocity of the rotation is taken, the IAU 2006 apparent sidereal time to
// the true equator and equinox of date, and the rotation of date the modern
// layer keeps for the place's date transposed.  The pole coordinates are
// those in force (velkar_polar_motion_2006).  The TT date is tjd + low
// (low the part of a two-part date that one double of it drops, or 0).
inline void site_gcrs_2006(double tjd, double tdb, double delta_t, const site_info *location,
                           double pos0[3], double vel0[3], double low = 0.0) {
    // The UT1 date in two parts, so that the rotation keeps the fraction.
    const double gast = velkar_modern::gast_hours(tjd, low - delta_t / 86400.0, tdb);
    double itrs[3], unused[3], tirs[3], tirs_vel[3], pos[3], vel[3];
    terra(location, 0.0, itrs, unused);
    const double scale = KMAU / ephemeris_km_per_au();
    for (int i = 0; i < 3; ++i) itrs[i] *= scale;
    double xp, yp;
    velkar_modern::polar_motion(&xp, &yp);
    velkar_modern::itrs_to_tirs(tjd, xp, yp, itrs, tirs);
    tirs_vel[0] = -ROTATION_RATE_PER_DAY * tirs[1];
    tirs_vel[1] = ROTATION_RATE_PER_DAY * tirs[0];
    tirs_vel[2] = 0.0;
    spin(gast, tirs, pos);
    spin(gast, tirs_vel, vel);
    const velkar_orient::Rotation &m = velkar_modern::bpn_rotation(tdb);
    velkar_orient::rotate_back(m, pos, pos0);
    velkar_orient::rotate_back(m, vel, vel0);
}

inline void add_site_2006(double tjd, double tdb, double delta_t, const site_info *location,
                          double bary_pos[3], double bary_vel[3], double helio_pos[3],
                          double low = 0.0) {
    double pos0[3], vel0[3];
    site_gcrs_2006(tjd, tdb, delta_t, location, pos0, vel0, low);
    add_to_earth(pos0, vel0, bary_pos, bary_vel, helio_pos);
}

// Adds the site's geocentric position and velocity, referred to the mean
// equator and equinox of T0, to the Earth's barycentric position and
// velocity and heliocentric position (in place).  tjd is the TT date,
// tdb the TDB date of the Earth state, delta_t = TT - UT1 in seconds.
// modern: whether the modern models are chosen (read once by the caller);
// low: under them, the part of a two-part TT date tjd + low that one double
// drops (the classic models take tjd alone).
inline void add_site(bool modern, double tjd, double tdb, double delta_t, const site_info *location,
                     double bary_pos[3], double bary_vel[3], double helio_pos[3],
                     double low = 0.0) {
    if (modern) {
        add_site_2006(tjd, tdb, delta_t, location, bary_pos, bary_vel, helio_pos, low);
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
    add_to_earth(pos0, vel0, bary_pos, bary_vel, helio_pos);
}

inline void add_site(double tjd, double tdb, double delta_t, const site_info *location,
                     double bary_pos[3], double bary_vel[3], double helio_pos[3]) {
    add_site(velkar_modern::modern_model(), tjd, tdb, delta_t, location, bary_pos, bary_vel,
             helio_pos);
}

// The observer: the Earth's barycentric position and velocity and
// heliocentric position (e_*) copied to obs_*, then, when at_site, moved to
// the site as add_site moves them (low as there).
inline void observer_of(bool modern, bool at_site, double tjd, double tdb, double delta_t,
                        const site_info *location, const double e_pos[3], const double e_vel[3],
                        const double e_helio[3], double obs_pos[3], double obs_vel[3],
                        double obs_helio[3], double low = 0.0) {
    for (int i = 0; i < 3; ++i) {
        obs_pos[i] = e_pos[i];
        obs_vel[i] = e_vel[i];
        obs_helio[i] = e_helio[i];
    }
    if (at_site) add_site(modern, tjd, tdb, delta_t, location, obs_pos, obs_vel, obs_helio, low);
}

}  // namespace velkar_places

#endif

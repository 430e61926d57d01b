// The end of every place computation, shared by the star and the planet
// places: from the object's position relative to the observer, through
// light deflection and aberration and, for places referred to the true
// equator of date, precession and nutation, to right ascension and
// declination.  Internal to the library.
#ifndef VELKAR_PLACES_PLACE_PATH_H
#define VELKAR_PLACES_PLACE_PATH_H

#include "modern/modern.h"
#include "places/light_path.h"
#include "places/modern_path.h"
#include "places/rotations.h"
#include "velkar.h"

namespace velkar_places {

// How far along the light path a place goes.
enum Reach {
    ASTROMETRIC,  // space motion (or ephemeris position) and shift of origin only
    VIRTUAL,      // also deflection and aberration (mean equator of T0)
    APPARENT      // also precession and nutation to the true equator of date
};

// pos: the object relative to the observer, mean equator and equinox of T0
// (overwritten); observer_helio and observer_vel: the observer's
// heliocentric position and barycentric velocity; lighttime in days; the
// apparent place rotated by *bpn (the modern models' one rotation) when
// it is given, else by *prec then *nut (read only for the apparent place).
inline void finish_place_rotated(double pos[3], const double observer_helio[3],
                                 const double observer_vel[3], double lighttime, Reach reach,
                                 const velkar_orient::Rotation *prec,
                                 const velkar_orient::Rotation *nut,
                                 const velkar_orient::Rotation *bpn, double *ra, double *dec) {
    if (reach != ASTROMETRIC) {
        deflect(pos, kept_sun_line(observer_helio), pos);
        aberrate(pos, kept_motion(observer_vel), lighttime, pos);
        if (bpn != nullptr) {
            velkar_orient::rotate(*bpn, pos, pos);
        } else if (reach == APPARENT) {
            double tmp[3];
            velkar_orient::rotate(*prec, pos, tmp);
            velkar_orient::rotate(*nut, tmp, pos);
        }
    }
    vector2radec(pos, ra, dec);
}

// The same with the rotations of the date tdb under the model in force.
inline void finish_place(double pos[3], const double observer_helio[3],
                         const double observer_vel[3], double lighttime, double tdb, Reach reach,
                         double *ra, double *dec) {
    // The two rotations depend on the date alone: they are fetched (or
    // built) before the corrections, so that their building overlaps them.
    // Under the modern models one rotation takes the GCRS to the true
    // equator and equinox of date.
    const velkar_orient::Rotation *prec = nullptr, *nut = nullptr, *bpn = nullptr;
    if (reach == APPARENT) {
        if (velkar_modern::modern_model()) {
            bpn = &velkar_modern::bpn_rotation(tdb);
        } else {
            prec = &precession_from_t0(tdb);
            nut = &nutation_to_true(tdb);
        }
    }
    finish_place_rotated(pos, observer_helio, observer_vel, lighttime, reach, prec, nut, bpn, ra,
                         dec);
}

// The end of a place under the modern models: pos the object relative to
// the observer in the GCRS (overwritten); finite: the object is at that
// distance (a body of the ephemeris), else at infinity (a star); bodies the
// deflecting bodies of the place; observer_vel, lighttime and reach as
// above.  The apparent place is rotated to the true equator and equinox of
// date by *bpn, the IAU 2006/2000A matrix of the date (read only for it).
inline void finish_place_2006(double pos[3], bool finite, const Deflectors &bodies,
                              const double observer_vel[3], double lighttime, Reach reach,
                              const velkar_orient::Rotation *bpn, double *ra, double *dec) {
    if (reach != ASTROMETRIC) {
        const math::Vec3<double> g{pos[0], pos[1], pos[2]};
        const math::Vec3<double> bent =
            finite ? deflect_all<true>(g, bodies) : deflect_all<false>(g, bodies);
        pos[0] = bent.x;
        pos[1] = bent.y;
        pos[2] = bent.z;
        aberrate(pos, kept_motion(observer_vel), lighttime, pos);
        if (reach == APPARENT) velkar_orient::rotate(*bpn, pos, pos);
    }
    vector2radec(pos, ra, dec);
}

// A star's light under the modern models, from pos, its position relative
// to the observer (star_from_observer_2006): deflection by the bodies (the
// star at infinity), aberration by the observer's motion m and, for the
// apparent place, the rotation *bpn to the true equator and equinox of date
// (read only for it).
template <typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> star_light_2006(math::Vec3<T> pos, const Deflectors &bodies,
                                                   const MotionOf<T> &m, Reach reach,
                                                   const velkar_orient::Rotation *bpn) {
    if (reach == ASTROMETRIC) return pos;
    const T lighttime = math::norm(pos) * math::splat<T>(bodies.days_per_au);
    pos = aberrate(deflect_all<false>(pos, bodies), m, lighttime);
    if (reach == APPARENT) pos = math::turn(math::splat_rot<T>(*bpn), pos);
    return pos;
}

}  // namespace velkar_places

#endif

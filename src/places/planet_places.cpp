// Places of the Sun, the Moon and the major planets: apparent, virtual,
// astrometric, topocentric and local, each with the light time found by
// iterating on the retarded date.
#include <cmath>

#include "ephemeris/ephemeris.h"
#include "modern/modern.h"
#include "places/earth_state.h"
#include "places/light_time.h"
#include "places/modern_path.h"
#include "places/place_path.h"
#include "places/site.h"
#include "velkar.h"

namespace {

// The body asked for is the observer's body (the Earth seen from the Earth).
constexpr short PLANET_IS_OBSERVER = 4;

using velkar_places::APPARENT;
using velkar_places::ASTROMETRIC;
using velkar_places::LIGHT_TIME_MAX_PASSES;
using velkar_places::Reach;
using velkar_places::VIRTUAL;

// Which of ra, dec, dis each member zeroes on a failure at each stage (ra
// and dec are always zeroed).
struct ZeroDis {
    bool earth_state;  // the Earth state failed
    bool first;        // kind is not 0, or the first evaluation failed
    bool iteration;    // an evaluation of the iteration failed or it did not converge
};

short fail(short status, bool zero_dis, double *ra, double *dec, double *dis) {
    *ra = 0.0;
    *dec = 0.0;
    if (zero_dis) *dis = 0.0;
    return status;
}

// The place under the modern models, from the observer's barycentric
// position and velocity obs_pos, obs_vel at TDB date tdb and the Earth's
// states (e_*) that give the deflecting bodies' places; the date of the
// place is tdb + low (low what one double of a two-part date drops, the
// observer already moved over it).
short planet_place_2006(double tdb, double low, const body *planet, bool at_site,
                        const double e_pos[3], const double e_vel[3], const double e_helio[3],
                        const double e_hvel[3], const double obs_pos[3], const double obs_vel[3],
                        Reach reach, ZeroDis zero, double *ra, double *dec, double *dis) {
    if (planet->kind != 0) return fail(VELKAR_STATUS_NOT_MAJOR_PLANET, zero.first, ra, dec, dis);
    double g[3], t;
    bool first_failed = false;
    short s = velkar_places::light_time_2006(tdb, planet->number, obs_pos, LIGHT_TIME_MAX_PASSES, g,
                                             &t, dis, &first_failed, low);
    if (s == VELKAR_STATUS_NO_LIGHT_TIME)
        return fail(VELKAR_STATUS_NO_LIGHT_TIME, zero.iteration, ra, dec, dis);
    if (s != VELKAR_STATUS_OK)
        return fail(static_cast<short>(s + VELKAR_STATUS_INNER),
                    first_failed ? zero.first : zero.iteration, ra, dec, dis);
    velkar_places::Deflectors bodies{};
    if (reach != ASTROMETRIC) {
        s = velkar_places::deflectors_2006(tdb, e_pos, e_vel, e_helio, e_hvel, obs_pos, at_site,
                                           planet->number, bodies);
        if (s != VELKAR_STATUS_OK)
            return fail(static_cast<short>(s + VELKAR_STATUS_INNER), zero.iteration, ra, dec, dis);
    }
    const velkar_orient::Rotation *bpn =
        reach == APPARENT ? &velkar_modern::bpn_rotation(tdb) : nullptr;
    velkar_places::finish_place_2006(g, true, bodies, obs_vel, t, reach, bpn, ra, dec);
    return VELKAR_STATUS_OK;
}

// The place at TT date tjd + low: low (the part of a two-part date that one
// double drops, or 0) is read by the modern models alone.
short planet_place(double tjd, double low, const body *planet, const body *earth, bool at_site,
                   double delta_t, const site_info *location, Reach reach, ZeroDis zero, double *ra,
                   double *dec, double *dis) {
    // The observer's own body has no place seen from it.
    if (planet->kind == earth->kind && planet->number == earth->number)
        return fail(PLANET_IS_OBSERVER, true, ra, dec, dis);
    const bool modern = velkar_modern::modern_model();
    double tdb, e_pos[3], e_vel[3], e_helio[3], e_hvel[3];
    const short es =
        at_site ? get_earth(tjd, earth, &tdb, e_pos, e_vel, e_helio, e_hvel)
                : velkar_places::earth_state(tjd, earth, &tdb, e_pos, e_vel, e_helio, e_hvel);
    if (es != VELKAR_STATUS_OK)
        return fail(static_cast<short>(es + VELKAR_STATUS_INNER), zero.earth_state, ra, dec, dis);
    double obs_pos[3], obs_vel[3], obs_helio[3];
    if (modern) velkar_places::advance_earth(low, e_pos, e_vel, e_helio, e_hvel);
    velkar_places::observer_of(modern, at_site, tjd, tdb, delta_t, location, e_pos, e_vel, e_helio,
                               obs_pos, obs_vel, obs_helio, low);
    if (modern)
        return planet_place_2006(tdb, low, planet, at_site, e_pos, e_vel, e_helio, e_hvel, obs_pos,
                                 obs_vel, reach, zero, ra, dec, dis);
    if (planet->kind != 0) return fail(VELKAR_STATUS_NOT_MAJOR_PLANET, zero.first, ra, dec, dis);

    // Geometric distance and first estimate of the light time.
    // Only the body's barycentric position is needed, never its velocity.
    double p[3], g[3];
    velkar_jpl::DateHint hint{};
    short s = velkar_jpl::body_position(tdb, planet->number, p, hint);
    if (s != VELKAR_STATUS_OK)
        return fail(static_cast<short>(s + VELKAR_STATUS_INNER), zero.first, ra, dec, dis);
    double t;
    double r = velkar_places::light_time_start(p, obs_pos, tdb, g, &t);
    *dis = C * t;

    // The body at the retarded date r seen from the observer at tdb.
    for (int pass = 0;; ++pass) {
        if (pass == LIGHT_TIME_MAX_PASSES)
            return fail(VELKAR_STATUS_NO_LIGHT_TIME, zero.iteration, ra, dec, dis);
        s = velkar_jpl::body_position(r, planet->number, p, hint);
        if (s != VELKAR_STATUS_OK)
            return fail(static_cast<short>(s + VELKAR_STATUS_INNER), zero.iteration, ra, dec, dis);
        if (velkar_places::light_time_pass(p, obs_pos, tdb, &r, g, &t)) break;
    }

    velkar_places::finish_place(g, obs_helio, obs_vel, t, tdb, reach, ra, dec);
    return VELKAR_STATUS_OK;
}

}  // namespace

extern "C" {

short app_planet(double tjd, const body *planet, const body *earth, double *ra, double *dec,
                 double *dis) {
    return planet_place(tjd, 0.0, planet, earth, false, 0.0, nullptr, APPARENT,
                        ZeroDis{false, true, true}, ra, dec, dis);
}

short virtual_planet(double tjd, const body *planet, const body *earth, double *ra, double *dec,
                     double *dis) {
    return planet_place(tjd, 0.0, planet, earth, false, 0.0, nullptr, VIRTUAL,
                        ZeroDis{false, false, false}, ra, dec, dis);
}

short astro_planet(double tjd, const body *planet, const body *earth, double *ra, double *dec,
                   double *dis) {
    return planet_place(tjd, 0.0, planet, earth, false, 0.0, nullptr, ASTROMETRIC,
                        ZeroDis{false, true, true}, ra, dec, dis);
}

short topo_planet(double tjd, const body *planet, const body *earth, double delta_t,
                  const site_info *location, double *ra, double *dec, double *dis) {
    return planet_place(tjd, 0.0, planet, earth, true, delta_t, location, APPARENT,
                        ZeroDis{true, true, true}, ra, dec, dis);
}

short local_planet(double tjd, const body *planet, const body *earth, double delta_t,
                   const site_info *location, double *ra, double *dec, double *dis) {
    return planet_place(tjd, 0.0, planet, earth, true, delta_t, location, VIRTUAL,
                        ZeroDis{false, true, false}, ra, dec, dis);
}

short velkar_planet_place_2part(int place, double tt1, double tt2, const body *planet,
                                const body *earth, double delta_t, const site_info *location,
                                double *ra, double *dec, double *dis) {
    // The zeroing on failure of the one-date function of each kind of place.
    const Reach reaches[] = {APPARENT, VIRTUAL, ASTROMETRIC, APPARENT, VIRTUAL};
    const ZeroDis zeros[] = {{false, true, true},
                             {false, false, false},
                             {false, true, true},
                             {true, true, true},
                             {false, true, false}};
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place >= VELKAR_TOPOCENTRIC;
    if (planet == nullptr || earth == nullptr || ra == nullptr || dec == nullptr ||
        dis == nullptr || (at_site && location == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    return planet_place(tjd, low, planet, earth, at_site, at_site ? delta_t : 0.0, location,
                        reaches[place], zeros[place], ra, dec, dis);
}

}  // extern "C"

// Places of the Sun, the Moon and the major planets: apparent, virtual,
// astrometric, topocentric and local, each with the light time found by
// iterating on the retarded date.
#include "places/body_path.h"
#include "velkar.h"

namespace {

// The body asked for is the observer's body (the Earth seen from the Earth).
constexpr short PLANET_IS_OBSERVER = 4;

using velkar_places::APPARENT;
using velkar_places::ASTROMETRIC;
using velkar_places::Reach;
using velkar_places::VIRTUAL;
using velkar_places::ZeroDis;

// The place at TT date tjd + low: low (the part of a two-part date that one
// double drops, or 0) is read by the modern models alone.
short planet_place(double tjd, double low, const body *planet, const body *earth, bool at_site,
                   double delta_t, const site_info *location, Reach reach, ZeroDis zero, double *ra,
                   double *dec, double *dis) {
    // The observer's own body has no place seen from it.
    if (planet->kind == earth->kind && planet->number == earth->number)
        return velkar_places::fail_place(PLANET_IS_OBSERVER, true, ra, dec, dis);
    velkar_places::BodyDate d;
    const short es =
        velkar_places::body_date(tjd, earth, at_site, delta_t, location, reach, d, low);
    if (es != VELKAR_STATUS_OK)
        return velkar_places::fail_place(static_cast<short>(es + VELKAR_STATUS_INNER),
                                         zero.earth_state, ra, dec, dis);
    if (planet->kind != 0)
        return velkar_places::fail_place(VELKAR_STATUS_NOT_MAJOR_PLANET, zero.first, ra, dec, dis);
    velkar_places::EphemerisBody positions{planet->number};
    return velkar_places::body_place(d, positions, planet->number, zero, ra, dec, dis);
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

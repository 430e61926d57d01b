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

short planet_place(double tjd, const body *planet, const body *earth, bool at_site, double delta_t,
                   const site_info *location, Reach reach, ZeroDis zero, double *ra, double *dec,
                   double *dis) {
    // The observer's own body has no place seen from it.
    if (planet->kind == earth->kind && planet->number == earth->number)
        return velkar_places::fail_place(PLANET_IS_OBSERVER, true, ra, dec, dis);
    velkar_places::BodyDate d;
    const short es = velkar_places::body_date(tjd, earth, at_site, delta_t, location, reach, d);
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
    return planet_place(tjd, planet, earth, false, 0.0, nullptr, APPARENT,
                        ZeroDis{false, true, true}, ra, dec, dis);
}

short virtual_planet(double tjd, const body *planet, const body *earth, double *ra, double *dec,
                     double *dis) {
    return planet_place(tjd, planet, earth, false, 0.0, nullptr, VIRTUAL,
                        ZeroDis{false, false, false}, ra, dec, dis);
}

short astro_planet(double tjd, const body *planet, const body *earth, double *ra, double *dec,
                   double *dis) {
    return planet_place(tjd, planet, earth, false, 0.0, nullptr, ASTROMETRIC,
                        ZeroDis{false, true, true}, ra, dec, dis);
}

short topo_planet(double tjd, const body *planet, const body *earth, double delta_t,
                  const site_info *location, double *ra, double *dec, double *dis) {
    return planet_place(tjd, planet, earth, true, delta_t, location, APPARENT,
                        ZeroDis{true, true, true}, ra, dec, dis);
}

short local_planet(double tjd, const body *planet, const body *earth, double delta_t,
                   const site_info *location, double *ra, double *dec, double *dis) {
    return planet_place(tjd, planet, earth, true, delta_t, location, VIRTUAL,
                        ZeroDis{false, true, false}, ra, dec, dis);
}

}  // extern "C"

// Places of a body whose barycentric state the caller supplies, or whose
// elements the library moves on a conic about the Sun: the planet places'
// light path (places/body_path.h) with the positions from the source.
#include <cstddef>

#include "minor/two_body.h"
#include "places/body_path.h"
#include "velkar.h"

namespace {

// Positions from a caller's source (its velocities are not needed).
struct SourceBody {
    // Borrowed, and dereferenced without a check: velkar_source_place_2part rejects a null source
    // or a null state before it builds this.
    const velkar_source *source;
    short operator()(double tdb, double pos[3]) const {
        // The state function takes a velocity array as well, so it needs somewhere to write; the
        // values are dropped on return.
        double vel[3];
        return source->state(source->context, tdb, pos, vel);
    }
};

// The state function of velkar_orbit_source: context is the orbit.
short orbit_source_state(const void *context, double tdb, double pos[3], double vel[3]) {
    // The cast holds only for a context set as velkar_orbit_source sets it, to a velkar_orbit.
    const velkar_orbit &orbit = *static_cast<const velkar_orbit *>(context);
    // Checked at every call, since a source can be used without velkar_orbit_place_2part; conic_of
    // divides by q, so q = 0 must not reach it.
    if (!velkar_minor::orbit_is_valid(orbit)) return VELKAR_STATUS_BAD_ORBIT;
    velkar_minor::Conic c;
    // Worked out afresh for each date: the source keeps only the orbit's address, so changed
    // elements take effect at the next call.
    velkar_minor::conic_of(orbit, c);
    double sun_pos[3], sun_vel[3], h[3], v[3];
    const short s = solarsystem(tdb, velkar_minor::SUN_NUMBER, 0, sun_pos, sun_vel);
    if (s != VELKAR_STATUS_OK) return s;
    // The state goes to h and v first, so pos and vel stay unwritten on each of the failure
    // returns.
    if (!velkar_minor::conic_state(c, tdb, h, v)) return VELKAR_ORBIT_UNSOLVED;
    // Heliocentric plus the Sun's own barycentric state gives the barycentric state a source has
    // to supply.
    for (int k = 0; k < 3; ++k) {
        pos[k] = h[k] + sun_pos[k];
        vel[k] = v[k] + sun_vel[k];
    }
    return VELKAR_STATUS_OK;
}

}  // namespace

extern "C" {

void velkar_orbit_source(const velkar_orbit *orbit, velkar_source *source) {
    source->state = orbit_source_state;
    // The address is kept, not a copy: the orbit must outlive every use of the source.
    source->context = orbit;
}

// A bad place or a null pointer returns before the outputs are written; a failure of the Earth's
// state goes through fail_place.
short velkar_source_place_2part(int place, double tt1, double tt2, const velkar_source *body_source,
                                const body *earth, double delta_t, const site_info *location,
                                double *ra, double *dec, double *dis) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) return VELKAR_BATCH_BAD_ARGUMENT;
    // Only these two places need a location; for the others it may be null.
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (body_source == nullptr || body_source->state == nullptr || earth == nullptr ||
        (at_site && location == nullptr) || ra == nullptr || dec == nullptr || dis == nullptr)
        return VELKAR_BATCH_NULL_POINTER;
    const velkar_places::ZeroDis zero = velkar_places::zero_of_place(place);
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    velkar_places::BodyDate d;
    const short es = velkar_places::body_date(tjd, earth, at_site, delta_t, location,
                                              velkar_places::reach_of(place), d, low);
    // The Earth's status is shifted by VELKAR_STATUS_INNER, so 1 comes back as VELKAR_STATUS_INNER
    // + 1; the sum is an int, hence the cast.
    if (es != VELKAR_STATUS_OK)
        return velkar_places::fail_place(static_cast<short>(es + VELKAR_STATUS_INNER),
                                         zero.earth_state, ra, dec, dis);
    SourceBody positions{body_source};
    return velkar_places::body_place(d, positions, 0, zero, ra, dec, dis);
}

short velkar_source_place(int place, double tjd, const velkar_source *body_source,
                          const body *earth, double delta_t, const site_info *location, double *ra,
                          double *dec, double *dis) {
    return velkar_source_place_2part(place, tjd, 0.0, body_source, earth, delta_t, location, ra,
                                     dec, dis);
}

short velkar_orbit_place_2part(int place, double tt1, double tt2, const velkar_orbit *orbit,
                               const body *earth, double delta_t, const site_info *location,
                               double *ra, double *dec, double *dis) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (orbit == nullptr || earth == nullptr || (at_site && location == nullptr) || ra == nullptr ||
        dec == nullptr || dis == nullptr)
        return VELKAR_BATCH_NULL_POINTER;
    // Tested after the pointers, as it reads the orbit, and before any work on the Earth, so bad
    // elements are reported ahead of an Earth failure.
    if (!velkar_minor::orbit_is_valid(*orbit))
        return velkar_places::fail_place(VELKAR_STATUS_BAD_ORBIT, true, ra, dec, dis);
    // A local is enough: the source is used only during the call below, and the orbit it points to
    // belongs to the caller.
    velkar_source source;
    velkar_orbit_source(orbit, &source);
    return velkar_source_place_2part(place, tt1, tt2, &source, earth, delta_t, location, ra, dec,
                                     dis);
}

short velkar_orbit_place(int place, double tjd, const velkar_orbit *orbit, const body *earth,
                         double delta_t, const site_info *location, double *ra, double *dec,
                         double *dis) {
    return velkar_orbit_place_2part(place, tjd, 0.0, orbit, earth, delta_t, location, ra, dec, dis);
}

}  // extern "C"

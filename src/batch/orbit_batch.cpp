// Places of many small bodies at one date from their elements.  The
// date's work (the Earth state, the observer, the deflecting bodies and
// the rotation of date) is done once by the calling thread, through the
// caches the one-body place goes through; each row is then its own
// two-body motion inside the light-time iteration of the shared light
// path (places/body_path.h), on blocks of rows over the worker pool.
#include <cstddef>

#include "batch/workers.h"
#include "minor/two_body.h"
#include "places/body_path.h"
#include "velkar.h"

namespace {

struct OrbitJob {
    const velkar_places::BodyDate *date;
    velkar_places::ZeroDis zero;
    const velkar_orbit *orbits;
    double *ra, *dec, *dis;
};

// Row k's place, as velkar_orbit_place gives it once the date is had.
short orbit_row(const OrbitJob &j, size_t k) {
    const velkar_orbit &orbit = j.orbits[k];
    if (!velkar_minor::orbit_is_valid(orbit))
        return velkar_places::fail_place(VELKAR_STATUS_BAD_ORBIT, true, &j.ra[k], &j.dec[k],
                                         &j.dis[k]);
    velkar_minor::Conic c;
    velkar_minor::conic_of(orbit, c);
    velkar_minor::ConicBody positions{&c};
    return velkar_places::body_place(*j.date, positions, 0, j.zero, &j.ra[k], &j.dec[k], &j.dis[k]);
}

// A row costs a few microseconds (the two-body solve and the Sun's
// position at each pass of the light time): another thread pays from a
// few hundred rows.
constexpr size_t MIN_ORBITS_PER_THREAD = 256;
constexpr size_t MIN_ORBITS_PER_BLOCK = 64;

}  // namespace

extern "C" short velkar_orbit_places_2part(int place, double tt1, double tt2, const body *earth,
                                           double delta_t, const site_info *location, size_t n,
                                           const velkar_orbit *orbits, double *ra, double *dec,
                                           double *dis, short *status, int threads) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (earth == nullptr || (at_site && location == nullptr)) return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (orbits == nullptr || ra == nullptr || dec == nullptr || dis == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return VELKAR_STATUS_OK;

    const velkar_places::ZeroDis zero = velkar_places::zero_of_place(place);
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    velkar_places::BodyDate d;
    const short es = velkar_places::body_date(tjd, earth, at_site, delta_t, location,
                                              velkar_places::reach_of(place), d, low);
    if (es != VELKAR_STATUS_OK) {
        // As the one-body place: refused elements first, then the date.
        const short date_status = static_cast<short>(es + VELKAR_STATUS_INNER);
        return velkar_batch::run_status_rows(n, 1, n, n, status, [&](size_t k) {
            const bool bad = !velkar_minor::orbit_is_valid(orbits[k]);
            return velkar_places::fail_place(
                bad ? static_cast<short>(VELKAR_STATUS_BAD_ORBIT) : date_status,
                bad || zero.earth_state, &ra[k], &dec[k], &dis[k]);
        });
    }
    velkar_places::DatePieces pieces;
    velkar_places::fetch_pieces(d, pieces);
    d.pieces = &pieces;

    const OrbitJob job{&d, zero, orbits, ra, dec, dis};
    return velkar_batch::run_status_rows(n, threads, MIN_ORBITS_PER_THREAD, MIN_ORBITS_PER_BLOCK,
                                         status, [&job](size_t k) { return orbit_row(job, k); });
}

extern "C" short velkar_orbit_places(int place, double tjd, const body *earth, double delta_t,
                                     const site_info *location, size_t n,
                                     const velkar_orbit *orbits, double *ra, double *dec,
                                     double *dis, short *status, int threads) {
    return velkar_orbit_places_2part(place, tjd, 0.0, earth, delta_t, location, n, orbits, ra, dec,
                                     dis, status, threads);
}

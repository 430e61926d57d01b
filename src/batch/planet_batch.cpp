// Places of one body at many dates, the dates shared among threads.  Each
// row is the one-date place, computed by the one-date function itself.
//
// The one-date places keep caches that answer for a date within a
// microday of the one they were filled at (the Earth state, the nutation
// series), so a row's result can depend on the row before it.  Blocks
// therefore begin only at a row more than three microdays from the row
// before, where the one-date function, called row after row, refreshes
// every such cache; every block but the first starts with those caches
// emptied (whichever thread takes it), so the rows give exactly the numbers
// of one thread going through them in order.
#include "velkar.h"

#include <cmath>
#include <cstddef>

#include "batch/workers.h"
#include "earth_orientation/tilt_internal.h"
#include "places/earth_state.h"

namespace {

struct PlanetJob {
    int place;
    const double *tjd;
    const body *planet, *earth;
    double delta_t;
    const site_info *location;
    double *ra, *dec, *dis;
    short *status;                                  // may be null
    short first_failure[velkar_batch::MAX_BLOCKS];  // per block, 0 when none
};

short one_date(const PlanetJob &j, size_t k) {
    const double t = j.tjd[k];
    switch (j.place) {
        case VELKAR_APPARENT:
            return app_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_VIRTUAL:
            return virtual_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_ASTROMETRIC:
            return astro_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_TOPOCENTRIC:
            return topo_planet(t, j.planet, j.earth, j.delta_t, j.location, &j.ra[k], &j.dec[k],
                               &j.dis[k]);
        default:
            return local_planet(t, j.planet, j.earth, j.delta_t, j.location, &j.ra[k], &j.dec[k],
                                &j.dis[k]);
    }
}

void planet_block(void *context, int block, size_t begin, size_t end) {
    PlanetJob &j = *static_cast<PlanetJob *>(context);
    // A block other than the first begins where one thread going through
    // the rows in order refreshes its date caches; the thread that takes
    // it may hold another block's dates there, so it empties them first.
    if (block != 0) {
        velkar_places::forget_earth_state();
        velkar_orient::forget_tilt();
    }
    short first = 0;
    for (size_t k = begin; k < end; ++k) {
        const short s = one_date(j, k);
        if (j.status != nullptr) j.status[k] = s;
        if (first == 0) first = s;
    }
    j.first_failure[block] = first;
}

// Rows that may begin a block: far enough from the row before that every
// date cache refreshes there.  (A date that is not a number never counts.)
bool planet_boundary(const void *context, size_t row) {
    const PlanetJob &j = *static_cast<const PlanetJob *>(context);
    return std::fabs(j.tjd[row] - j.tjd[row - 1]) > 3e-6;
}

constexpr size_t MIN_DATES_PER_THREAD = 256;
constexpr size_t MIN_DATES_PER_BLOCK = 64;

}  // namespace

extern "C" short velkar_planet_places(int place, size_t n, const double *tjd, const body *planet,
                                      const body *earth, double delta_t,
                                      const site_info *location, double *ra, double *dec,
                                      double *dis, short *status, int threads) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (planet == nullptr || earth == nullptr || (at_site && location == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (tjd == nullptr || ra == nullptr || dec == nullptr || dis == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return 0;

    PlanetJob job{place, tjd, planet, earth, delta_t, location, ra, dec, dis, status, {}};
    const int t = velkar_batch::threads_for(n, threads, MIN_DATES_PER_THREAD);
    velkar_batch::run_blocks(n, t, MIN_DATES_PER_BLOCK, planet_block, &job, planet_boundary);
    for (int b = 0; b < velkar_batch::MAX_BLOCKS; ++b)
        if (job.first_failure[b] != 0) return job.first_failure[b];
    return 0;
}

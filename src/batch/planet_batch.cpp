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
//
// Geocentric places of a body of the ephemeris seen from the Earth go four
// dates at a time where they can: the TDB dates, the Earth's states (the
// Chebyshev sums of four dates side by side), the body's light-time
// requests, for the apparent places under the classic models the nutation
// series and the rotations of date, and the corrections and angles, each
// date in one lane and through the one-date path's operations in their
// order (batch/planet_lanes.inc).  Four dates go together only when each of them
// would refresh the Earth-state cache (more than a microday from the date
// before) and all four succeed; otherwise the rows go to the one-date
// function.  The nutation cache is followed date by date, so that a date
// within a microday of the last one evaluated reuses its series exactly as
// the one-date function would, and both caches are left as the last of the
// four dates leaves them.
#include "velkar.h"

#include <cmath>
#include <cstddef>

#include "batch/planet_kernel.h"
#include "batch/workers.h"
#include "earth_orientation/rotation_internal.h"
#include "earth_orientation/tilt_internal.h"
#include "jplint/ephemeris_internal.h"
#include "modern/modern_internal.h"
#include "places/earth_state.h"
#include "places/light_path.h"
#include "places/place_path.h"

namespace {

struct PlanetJob {
    int place;
    bool four_at_once;  // the four-date path serves this call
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

// The light-time iteration of the one-date places for the body at four
// dates, seen from obs_pos[i] at tdb[i], the four dates' ephemeris
// requests made side by side: g[i] the body relative to the observer at
// the retarded date, lighttime[i] in days, dis[i] the geometric distance.
// A date whose iteration ends stops asking (its last request is repeated
// and dropped while the others go on).  False where the one-date place of
// one of the dates fails (the ephemeris refuses a date, or no convergence).
bool light_paths(const double tdb[4], short number, const double obs_pos[4][3], double g[4][3],
                 double lighttime[4], double dis[4]) {
    constexpr double LIGHT_TIME_TOLERANCE = 1e-8;  // as the one-date places
    constexpr int LIGHT_TIME_MAX_PASSES = 100;
    double p[4][3], r[4], t[4];
    short status[4];
    bool done[4] = {false, false, false, false};
    velkar_jpl::DateHint hint[4] = {};
    velkar_jpl::body_positions4(tdb, number, p, hint, status);
    for (int l = 0; l < 4; ++l) {
        if (status[l] != 0) return false;
        for (int i = 0; i < 3; ++i) g[l][i] = p[l][i] - obs_pos[l][i];
        t[l] = velkar_places::norm3(g[l]) / C;
        dis[l] = C * t[l];
        r[l] = tdb[l] - t[l];
    }
    for (int pass = 0;; ++pass) {
        if (pass == LIGHT_TIME_MAX_PASSES) return false;
        velkar_jpl::body_positions4(r, number, p, hint, status);
        int open = 0;
        for (int l = 0; l < 4; ++l) {
            if (done[l]) continue;
            if (status[l] != 0) return false;
            for (int i = 0; i < 3; ++i) g[l][i] = p[l][i] - obs_pos[l][i];
            t[l] = velkar_places::norm3(g[l]) / C;
            const double r_next = tdb[l] - t[l];
            if (std::fabs(r_next - r[l]) <= LIGHT_TIME_TOLERANCE) {
                done[l] = true;
            } else {
                r[l] = r_next;
                ++open;
            }
        }
        if (open == 0) break;
    }
    for (int l = 0; l < 4; ++l) lighttime[l] = t[l];
    return true;
}

// Rows k to k + 3 at once, when the four-date path can give them; false
// (with nothing written and no cache touched) when they go one by one.
bool four_dates(const PlanetJob &j, size_t k) {
    const double *tj = j.tjd + k;
    // Every date refreshes the Earth-state cache.
    if (velkar_places::earth_state_kept_for(tj[0], j.earth)) return false;
    for (int l = 1; l < 4; ++l)
        if (std::fabs(tj[l] - tj[l - 1]) <= velkar_places::EARTH_STATE_REUSE_DAYS) return false;

    velkar_batch::PlanetFour f;
    double *tdb = f.tdb;
    velkar_batch::tdb_dates4(tj, tdb);
    double peb[4][3], ves[4][3];
    if (!velkar_jpl::earth_states4(tdb, peb, f.vel, f.helio, ves)) return false;
    double dis[4];
    if (!light_paths(tdb, j.planet->number, peb, f.g, f.lighttime, dis)) return false;

    // The nutation series of the four dates at once; each date then takes
    // the series the one-date cache would give it: its own where the cache
    // refreshes, else the one kept.
    f.reach = j.place == VELKAR_APPARENT   ? velkar_places::APPARENT
              : j.place == VELKAR_VIRTUAL ? velkar_places::VIRTUAL
                                           : velkar_places::ASTROMETRIC;
    velkar_orient::TiltSeries kept{};
    bool refreshed = false;
    if (f.reach == velkar_places::APPARENT) {
        double centuries[4], args[4][5];
        for (int l = 0; l < 4; ++l) centuries[l] = (tdb[l] - T0) / 36525.0;
        velkar_orient::nutation_angles4(centuries, f.dp, f.de, args);
        kept = velkar_orient::kept_tilt();
        for (int l = 0; l < 4; ++l) {
            if (!kept.filled ||
                !(std::fabs(tdb[l] - kept.tjd_last) <= velkar_orient::TILT_REUSE_DAYS)) {
                kept.filled = true;
                kept.tjd_last = tdb[l];
                kept.dp = f.dp[l];
                kept.de = f.de[l];
                for (int i = 0; i < 5; ++i) kept.args[i] = args[l][i];
                refreshed = true;
            }
            f.dp[l] = kept.dp;
            f.de[l] = kept.de;
        }
        velkar_orient::pole_offsets(&f.psi_cor, &f.eps_cor);
    }

    // The corrections and the angles, as finish_place gives them.
    double ra[4], dec[4];
    velkar_batch::finish_four(f, ra, dec);
    for (int l = 0; l < 4; ++l) {
        j.ra[k + l] = ra[l];
        j.dec[k + l] = dec[l];
        j.dis[k + l] = dis[l];
        if (j.status != nullptr) j.status[k + l] = 0;
    }

    // The caches as the last of the four dates leaves them.
    velkar_places::keep_earth_state(tj[3], j.earth, tdb[3], peb[3], f.vel[3], f.helio[3],
                                    ves[3]);
    if (refreshed) velkar_orient::keep_tilt(kept.tjd_last, kept.dp, kept.de, kept.args);
    return true;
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
    for (size_t k = begin; k < end;) {
        if (j.four_at_once && end - k >= 4 && four_dates(j, k)) {
            k += 4;
            continue;
        }
        const short s = one_date(j, k);
        if (j.status != nullptr) j.status[k] = s;
        if (first == 0) first = s;
        ++k;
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

    // The four-date path: geocentric places of a body of the ephemeris
    // seen from the Earth; the apparent ones under the classic models only.
    const bool four = (place == VELKAR_VIRTUAL || place == VELKAR_ASTROMETRIC ||
                       (place == VELKAR_APPARENT && !velkar_modern::modern_model())) &&
                      earth->kind == 0 && earth->number == 3 && planet->kind == 0 &&
                      planet->number != 3;
    PlanetJob job{place, four, tjd, planet, earth, delta_t, location, ra, dec, dis, status, {}};
    const int t = velkar_batch::threads_for(n, threads, MIN_DATES_PER_THREAD);
    velkar_batch::run_blocks(n, t, MIN_DATES_PER_BLOCK, planet_block, &job, planet_boundary);
    for (int b = 0; b < velkar_batch::MAX_BLOCKS; ++b)
        if (job.first_failure[b] != 0) return job.first_failure[b];
    return 0;
}

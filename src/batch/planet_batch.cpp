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
// requests, for the apparent places the nutation series and the rotations
// of date, and the corrections and angles (under the modern models the
// deflection by the Sun, Jupiter and Saturn with each date's own bodies),
// each date in one lane and through the one-date path's operations in
// their order (batch/planet_rows.h).  Two-part dates go the same way, each
// taken as the two-part one-date place takes it: the double nearest its
// sum, and under the modern models the Earth moved by its velocity over
// what that double drops, the body's retarded and geometric places moved
// with it.  Four dates go together only when each of them
// would refresh the Earth-state cache (more than a microday from the date
// before) and all four succeed; otherwise the rows go to the one-date
// function.  Under the classic models the nutation cache is followed date
// by date, so that a date within a microday of the last one evaluated
// reuses its series exactly as the one-date function would; under the
// modern models the IAU 2000A series of the four dates are summed together
// and each date's angles and rotation made from its own (the modern
// rotation is kept only for its very date and offsets).  The caches are
// left as the last of the four dates leaves them.
//
// A row may carry its own TT - UT1 and celestial-pole offsets dX, dY (a
// front end passing Earth orientation data date by date): the offsets are
// handed to the modern angles of the thread computing the row, in place of
// the process-wide ones, for that row only.
#include <cmath>
#include <cstddef>

#include "batch/planet_kernel.h"
#include "batch/reach.h"
#include "batch/workers.h"
#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "ephemeris/ephemeris.h"
#include "modern/modern.h"
#include "places/earth_state.h"
#include "places/light_path.h"
#include "places/light_time.h"
#include "places/modern_path.h"
#include "places/place_path.h"
#include "velkar.h"

namespace {

struct PlanetJob {
    int place;
    bool four_at_once;  // the four-date path serves this call
    bool modern;        // the places follow the IAU 2006/2000A models
    const double *tjd;
    const double *tjd_low;  // second parts of two-part dates, or null
    const body *planet, *earth;
    double delta_t;
    const double *delta_t_rows;              // per row, or null for delta_t
    const double *dx_rows, *dy_rows;         // per row, or null for the offsets in force
    bool check_delta_t, check_dx, check_dy;  // the row columns that enter the places
    const site_info *location;
    double *ra, *dec, *dis;
    short *status;                                  // may be null
    short first_failure[velkar_batch::MAX_BLOCKS];  // per block, 0 when none
};

// TT - UT1 of row k, seconds.
double delta_t_of(const PlanetJob &j, size_t k) {
    return j.delta_t_rows != nullptr ? j.delta_t_rows[k] : j.delta_t;
}

short one_date(const PlanetJob &j, size_t k) {
    const double t = j.tjd[k];
    if (j.tjd_low != nullptr)
        return velkar_planet_place_2part(j.place, t, j.tjd_low[k], j.planet, j.earth,
                                         delta_t_of(j, k), j.location, &j.ra[k], &j.dec[k],
                                         &j.dis[k]);
    switch (j.place) {
        case VELKAR_APPARENT:
            return app_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_VIRTUAL:
            return virtual_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_ASTROMETRIC:
            return astro_planet(t, j.planet, j.earth, &j.ra[k], &j.dec[k], &j.dis[k]);
        case VELKAR_TOPOCENTRIC:
            return topo_planet(t, j.planet, j.earth, delta_t_of(j, k), j.location, &j.ra[k],
                               &j.dec[k], &j.dis[k]);
        default:
            return local_planet(t, j.planet, j.earth, delta_t_of(j, k), j.location, &j.ra[k],
                                &j.dec[k], &j.dis[k]);
    }
}

// The one-date place of row k with the row's own celestial-pole offsets,
// where it has them, standing for the process-wide ones in this thread.
short one_row(const PlanetJob &j, size_t k) {
    if (j.dx_rows == nullptr && j.dy_rows == nullptr) return one_date(j, k);
    const velkar_modern::RowPoleOffsets offsets(j.dx_rows != nullptr ? &j.dx_rows[k] : nullptr,
                                                j.dy_rows != nullptr ? &j.dy_rows[k] : nullptr);
    return one_date(j, k);
}

// A row whose own TT - UT1 or celestial-pole offset enters its place and is
// not a finite number has no place: its status becomes
// VELKAR_BATCH_BAD_ROW_VALUE, its outputs zero.  (The row is computed all
// the same, so that the caches go on as the one-date function leaves them.)
short checked_row(const PlanetJob &j, size_t k, short s) {
    if ((j.check_delta_t && !std::isfinite(j.delta_t_rows[k])) ||
        (j.check_dx && !std::isfinite(j.dx_rows[k])) ||
        (j.check_dy && !std::isfinite(j.dy_rows[k]))) {
        j.ra[k] = 0.0;
        j.dec[k] = 0.0;
        j.dis[k] = 0.0;
        return VELKAR_BATCH_BAD_ROW_VALUE;
    }
    return s;
}

// The ephemeris requests of the four dates side by side, each lane with
// its own hint: p[l] the body at the lane's date.
struct FourRequests {
    double p[4][3];
    short status[4];
    velkar_jpl::DateHint hint[4] = {};
    // Asks for the body numbered number at the dates; true when every lane
    // not done is served (the answers of the lanes done are dropped).
    bool ask(const double dates[4], short number, const bool done[4]) {
        velkar_jpl::body_positions4(dates, number, p, hint, status);
        for (int l = 0; l < 4; ++l)
            if (!done[l] && status[l] != VELKAR_STATUS_OK) return false;
        return true;
    }
};

// The light-time iteration of the one-date places for the body at four
// dates, seen from obs_pos[i] at tdb[i], the four dates' ephemeris
// requests made side by side: g[i] the body relative to the observer at
// the retarded date, lighttime[i] in days, dis[i] the geometric distance.
// A date whose iteration ends stops asking (its last request is repeated
// and dropped while the others go on).  False where the one-date place of
// one of the dates fails (the ephemeris refuses a date, or no convergence).
bool light_paths(const double tdb[4], short number, const double obs_pos[4][3], double g[4][3],
                 double lighttime[4], double dis[4]) {
    using velkar_places::LIGHT_TIME_MAX_PASSES;
    double r[4], t[4];
    bool done[4] = {false, false, false, false};
    FourRequests q;
    if (!q.ask(tdb, number, done)) return false;
    for (int l = 0; l < 4; ++l) {
        r[l] = velkar_places::light_time_start(q.p[l], obs_pos[l], tdb[l], g[l], &t[l]);
        dis[l] = C * t[l];
    }
    for (int pass = 0;; ++pass) {
        if (pass == LIGHT_TIME_MAX_PASSES) return false;
        if (!q.ask(r, number, done)) return false;
        int open = 0;
        for (int l = 0; l < 4; ++l) {
            if (done[l]) continue;
            if (velkar_places::light_time_pass(q.p[l], obs_pos[l], tdb[l], &r[l], g[l], &t[l]))
                done[l] = true;
            else
                ++open;
        }
        if (open == 0) break;
    }
    for (int l = 0; l < 4; ++l) lighttime[l] = t[l];
    return true;
}

// The modern light time (light_time_2006) of the body at four dates seen
// from obs_pos[l] at tdb[l] + low[l], the four dates' ephemeris requests
// made side by side: each lane makes the requests of its date's one-date
// iteration in their order (a lane whose iteration has ended repeats its
// last date and drops the answer) and gets its g, light time and distance.
// False where the one-date place of one of the dates fails.
bool light_times_2006(const double tdb[4], const double low[4], short number,
                      const double obs_pos[4][3], double g[4][3], double lighttime[4],
                      double dis[4]) {
    const double days_per_au =
        velkar_places::light_days_per_au(velkar_places::ephemeris_km_per_au());
    velkar_places::LightTimeState st[4];
    double r[4];
    bool done[4] = {false, false, false, false};
    FourRequests q;
    if (!q.ask(tdb, number, done)) return false;
    for (int l = 0; l < 4; ++l) {
        dis[l] =
            velkar_places::light_time_begin(st[l], q.p[l], tdb[l], obs_pos[l], days_per_au, g[l]);
        r[l] = st[l].r;
    }
    for (int pass = 0;; ++pass) {
        if (pass == velkar_places::LIGHT_TIME_MAX_PASSES) return false;
        if (!q.ask(r, number, done)) return false;
        int open = 0;
        for (int l = 0; l < 4; ++l) {
            if (done[l]) continue;
            if (velkar_places::light_time_step(st[l], q.p[l], pass, tdb[l], obs_pos[l],
                                               days_per_au))
                done[l] = true;
            else
                ++open;
            r[l] = st[l].r;
        }
        if (open == 0) break;
    }
    for (int l = 0; l < 4; ++l) {
        lighttime[l] =
            velkar_places::light_time_end(st[l], tdb[l], obs_pos[l], days_per_au, g[l], low[l]);
        // The observer stands at tdb + low: so does the body of the
        // geometric distance.
        if (low[l] != 0.0) dis[l] = velkar_places::geometric_distance(st[l], low[l], obs_pos[l]);
    }
    return true;
}

// The four dates' light paths and places under the model of f from their
// Earth states (f.tdb, f.pos, f.vel, f.helio, f.hvel; under the modern
// models moved over low[l], the part of a two-part date that the double
// drops) and rotations (for the apparent place), as the one-date places
// give them: the light times, Jupiter's and Saturn's states under the
// modern models, then the corrections and angles on four lanes: ra, dec,
// dis.  False where the one-date place of one of the dates fails.
bool light_and_angles(const PlanetJob &j, velkar_batch::PlanetFour &f, const double low[4],
                      double ra[4], double dec[4], double dis[4]) {
    const short number = j.planet->number;
    if (f.modern) {
        if (!light_times_2006(f.tdb, low, number, f.pos, f.g, f.lighttime, dis)) return false;
        if (f.reach != velkar_places::ASTROMETRIC &&
            !velkar_places::giant_planet_states4(f.tdb, f.giant_pos, f.giant_vel))
            return false;
        f.source = number;
        f.km_per_au = velkar_places::ephemeris_km_per_au();
    } else if (!light_paths(f.tdb, number, f.pos, f.g, f.lighttime, dis)) {
        return false;
    }
    velkar_batch::finish_four(f, ra, dec);
    return true;
}

// The dates of rows k to k + 3 as the one-date places take them: a
// two-part date as the double nearest its sum, tj, and what that drops,
// low (read by the modern models alone, else 0).  True when every one of
// them refreshes the Earth-state cache, so that the four can go together.
bool four_dates_of(const PlanetJob &j, size_t k, double tj[4], double low[4]) {
    for (int l = 0; l < 4; ++l) {
        low[l] = 0.0;
        if (j.tjd_low == nullptr) {
            tj[l] = j.tjd[k + l];
        } else {
            tj[l] = velkar_places::split_date(j.tjd[k + l], j.tjd_low[k + l], &low[l]);
            if (!j.modern) low[l] = 0.0;
        }
    }
    if (velkar_places::earth_state_kept_for(tj[0], j.earth)) return false;
    for (int l = 1; l < 4; ++l)
        if (std::fabs(tj[l] - tj[l - 1]) <= velkar_places::EARTH_STATE_REUSE_DAYS) return false;
    return true;
}

// Under the modern models: the four dates' series at once, then each
// date's angles and rotation (f.bpn) as the one-date path makes them, with
// the row's offsets or those in force (dx, dy).  The kept rotation answers
// only for its very date and offsets, where it equals the one made afresh.
void modern_rotations(const PlanetJob &j, size_t k, velkar_batch::PlanetFour &f,
                      velkar_modern::DateAngles angles[4], double dx[4], double dy[4]) {
    double dx_in_force, dy_in_force;
    velkar_modern::pole_offsets(&dx_in_force, &dy_in_force);
    for (int l = 0; l < 4; ++l) {
        dx[l] = j.dx_rows != nullptr ? j.dx_rows[k + l] : dx_in_force;
        dy[l] = j.dy_rows != nullptr ? j.dy_rows[k + l] : dy_in_force;
    }
    velkar_modern::bpn_rotations4(f.tdb, dx, dy, angles, f.bpn);
}

// Under the classic models the nutation series of the four dates at once;
// each date then takes the series the one-date cache would give it (f.dp,
// f.de): its own where the cache refreshes, else the one kept.  kept: the
// cache as the last date leaves it; true where a date refreshed it.
bool classic_series(velkar_batch::PlanetFour &f, velkar_orient::TiltSeries &kept) {
    double centuries[4], args[4][5];
    for (int l = 0; l < 4; ++l) centuries[l] = (f.tdb[l] - T0) / 36525.0;
    velkar_orient::nutation_angles4(centuries, f.dp, f.de, args);
    kept = velkar_orient::kept_tilt();
    bool refreshed = false;
    for (int l = 0; l < 4; ++l) {
        if (!kept.filled ||
            !(std::fabs(f.tdb[l] - kept.tjd_last) <= velkar_orient::TILT_REUSE_DAYS)) {
            kept.filled = true;
            kept.tjd_last = f.tdb[l];
            kept.dp = f.dp[l];
            kept.de = f.de[l];
            for (int i = 0; i < 5; ++i) kept.args[i] = args[l][i];
            refreshed = true;
        }
        f.dp[l] = kept.dp;
        f.de[l] = kept.de;
    }
    velkar_orient::pole_offsets(&f.psi_cor, &f.eps_cor);
    return refreshed;
}

// Rows k to k + 3 at once, when the four-date path can give them; false
// (with nothing written and no cache touched) when they go one by one.
bool four_dates(const PlanetJob &j, size_t k) {
    double tj[4], low[4];
    if (!four_dates_of(j, k, tj, low)) return false;

    velkar_batch::PlanetFour f;
    double *tdb = f.tdb;
    velkar_batch::tdb_dates4(tj, tdb);
    if (!velkar_jpl::earth_states4(tdb, f.pos, f.vel, f.helio, f.hvel)) return false;
    f.reach = velkar_batch::reach_of_place(j.place);
    f.modern = j.modern;
    // The cache keeps the last date's states as the ephemeris gives them;
    // the places take them moved over the low parts.
    double kept_pos[3], kept_helio[3];
    for (int i = 0; i < 3; ++i) {
        kept_pos[i] = f.pos[3][i];
        kept_helio[i] = f.helio[3][i];
    }
    if (f.modern)
        for (int l = 0; l < 4; ++l)
            velkar_places::advance_earth(low[l], f.pos[l], f.vel[l], f.helio[l], f.hvel[l]);

    const bool apparent = f.reach == velkar_places::APPARENT;
    velkar_modern::DateAngles angles[4];
    double dx[4], dy[4];
    if (apparent && f.modern) modern_rotations(j, k, f, angles, dx, dy);
    velkar_orient::TiltSeries kept{};
    const bool refreshed = apparent && !f.modern && classic_series(f, kept);

    // The light paths, the corrections and the angles.
    double ra[4], dec[4], dis[4];
    if (!light_and_angles(j, f, low, ra, dec, dis)) return false;
    for (int l = 0; l < 4; ++l) {
        j.ra[k + l] = ra[l];
        j.dec[k + l] = dec[l];
        j.dis[k + l] = dis[l];
        if (j.status != nullptr) j.status[k + l] = VELKAR_STATUS_OK;
    }

    // The caches as the last of the four dates leaves them.
    velkar_places::keep_earth_state(tj[3], j.earth, tdb[3], kept_pos, f.vel[3], kept_helio,
                                    f.hvel[3]);
    if (refreshed) velkar_orient::keep_tilt(kept.tjd_last, kept.dp, kept.de, kept.args);
    if (apparent && f.modern)
        velkar_modern::keep_bpn_rotation(tdb[3], dx[3], dy[3], angles[3], f.bpn[3]);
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
    const bool checked = j.check_delta_t || j.check_dx || j.check_dy;
    short first = VELKAR_STATUS_OK;
    for (size_t k = begin; k < end;) {
        if (j.four_at_once && end - k >= 4 && four_dates(j, k)) {
            // Every row succeeded, unless a value of its own is refused.
            for (size_t r = k; checked && r < k + 4; ++r) {
                const short s = checked_row(j, r, VELKAR_STATUS_OK);
                if (s == VELKAR_STATUS_OK) continue;
                if (j.status != nullptr) j.status[r] = s;
                if (first == VELKAR_STATUS_OK) first = s;
            }
            k += 4;
            continue;
        }
        short s = one_row(j, k);
        if (checked) s = checked_row(j, k, s);
        if (j.status != nullptr) j.status[k] = s;
        if (first == VELKAR_STATUS_OK) first = s;
        ++k;
    }
    j.first_failure[block] = first;
}

// Rows that may begin a block: far enough from the row before (three times
// the reach of the date caches) that every date cache refreshes there.  (A
// date that is not a number never counts.)
// Two-part dates compare by the double of each sum, which is what the
// caches are keyed on.
double date_of(const PlanetJob &j, size_t row) {
    return j.tjd_low != nullptr ? j.tjd[row] + j.tjd_low[row] : j.tjd[row];
}

bool planet_boundary(const void *context, size_t row) {
    const PlanetJob &j = *static_cast<const PlanetJob *>(context);
    return std::fabs(date_of(j, row) - date_of(j, row - 1)) >
           3.0 * velkar_places::EARTH_STATE_REUSE_DAYS;
}

constexpr size_t MIN_DATES_PER_THREAD = 256;
constexpr size_t MIN_DATES_PER_BLOCK = 64;

}  // namespace

extern "C" short velkar_planet_places(int place, size_t n, const double *tjd, const body *planet,
                                      const body *earth, double delta_t, const site_info *location,
                                      double *ra, double *dec, double *dis, short *status,
                                      int threads) {
    return velkar_planet_places_rows(place, n, tjd, planet, earth, delta_t, nullptr, nullptr,
                                     nullptr, location, ra, dec, dis, status, threads);
}

namespace {

// The batch at the dates tjd[k] + tjd_low[k] (tjd_low null: tjd[k]).
short planet_places(int place, size_t n, const double *tjd, const double *tjd_low,
                    const body *planet, const body *earth, double delta_t,
                    const double *delta_t_rows, const double *dx_rows, const double *dy_rows,
                    const site_info *location, double *ra, double *dec, double *dis, short *status,
                    int threads) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (planet == nullptr || earth == nullptr || (at_site && location == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (tjd == nullptr || ra == nullptr || dec == nullptr || dis == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return VELKAR_STATUS_OK;

    // The four-date path: geocentric places of a body of the ephemeris
    // seen from the Earth.
    const bool modern = velkar_modern::modern_model();
    const bool four = place <= VELKAR_ASTROMETRIC && earth->kind == 0 && earth->number == 3 &&
                      planet->kind == 0 && planet->number != 3;
    // The row columns that enter the places: TT - UT1 at a site, the
    // offsets under the modern models where the rotation of date enters
    // (the apparent place, and the site's position for the other two).
    const bool poles = modern && place != VELKAR_VIRTUAL && place != VELKAR_ASTROMETRIC;
    // Offsets that enter no place are not passed down.
    if (!poles) dx_rows = dy_rows = nullptr;
    PlanetJob job{place,
                  four,
                  modern,
                  tjd,
                  tjd_low,
                  planet,
                  earth,
                  delta_t,
                  delta_t_rows,
                  dx_rows,
                  dy_rows,
                  at_site && delta_t_rows != nullptr,
                  dx_rows != nullptr,
                  dy_rows != nullptr,
                  location,
                  ra,
                  dec,
                  dis,
                  status,
                  {}};
    const int t = velkar_batch::threads_for(n, threads, MIN_DATES_PER_THREAD);
    velkar_batch::run_blocks(n, t, MIN_DATES_PER_BLOCK, planet_block, &job, planet_boundary);
    for (int b = 0; b < velkar_batch::MAX_BLOCKS; ++b)
        if (job.first_failure[b] != VELKAR_STATUS_OK) return job.first_failure[b];
    return VELKAR_STATUS_OK;
}

}  // namespace

extern "C" short velkar_planet_places_rows(int place, size_t n, const double *tjd,
                                           const body *planet, const body *earth, double delta_t,
                                           const double *delta_t_rows, const double *dx_rows,
                                           const double *dy_rows, const site_info *location,
                                           double *ra, double *dec, double *dis, short *status,
                                           int threads) {
    return planet_places(place, n, tjd, nullptr, planet, earth, delta_t, delta_t_rows, dx_rows,
                         dy_rows, location, ra, dec, dis, status, threads);
}

extern "C" short velkar_planet_places_2part(int place, size_t n, const double *tt1,
                                            const double *tt2, const body *planet,
                                            const body *earth, double delta_t,
                                            const double *delta_t_rows, const double *dx_rows,
                                            const double *dy_rows, const site_info *location,
                                            double *ra, double *dec, double *dis, short *status,
                                            int threads) {
    if (n > 0 && tt2 == nullptr) return VELKAR_BATCH_NULL_POINTER;
    return planet_places(place, n, tt1, tt2, planet, earth, delta_t, delta_t_rows, dx_rows, dy_rows,
                         location, ra, dec, dis, status, threads);
}
